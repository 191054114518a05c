/*
 * Tests the helpers in Utilities: path trimming, folder creation, file time and size, index
 * stepping, stamp validation, number and time formatting, the host name and bounded decimal
 * parsing. Most tests are table driven: an array of cases goes through one expectation, with the
 * input streamed into the failure message so that a failing row can be identified.
 */
#include "services/Utilities.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

// Each case gives the add flag, the input and the expected result; surrounding spaces are trimmed
// first, and blank input gives an empty text in either mode.
TEST(SetTrailingBackslash, AddsRemovesAndTrims) {
  struct Case {
    bool add;
    const char* in;
    const char* out;
  } cases[] = {
      {true, "  /tmp/a  ", "/tmp/a/"},
      {true, "/tmp/a/", "/tmp/a/"},
      {false, "/tmp/a//", "/tmp/a/"},
      {false, "/tmp/a", "/tmp/a"},
      {true, "   ", ""},
      {false, "   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SetTrailingBackslash(c.add, c.in), c.out) << c.in;
}

TEST(DirectoryCreate, CreatesParentsAndRefusesAPathBelowAFile) {
  testsupport::TempDir dir;
  std::string error;
  const std::string deep = dir.Path() + "a/b/c";
  EXPECT_TRUE(DirectoryCreate(deep, error));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // An existing folder counts as success.
  EXPECT_TRUE(DirectoryCreate(deep, error)) << "an existing folder is fine";
  std::ofstream(dir.Path() + "file") << "x";
  // A path below a regular file fails, and the message begins with the function name and the path
  // in parentheses.
  EXPECT_FALSE(DirectoryCreate(dir.Path() + "file/sub", error));
  EXPECT_EQ(error.rfind("DirectoryCreate exception - (" + dir.Path() + "file/sub) ", 0), 0u)
      << error;
}

TEST(GetFileDateTime, ReadsSizeAndZeroesOutputsOnFailure) {
  testsupport::TempDir dir;
  std::ofstream(dir.Path() + "f.bin") << "12345";
  DateTime when;
  std::int64_t size = -1;
  std::string error;
  ASSERT_TRUE(GetFileDateTime(dir.Path() + "f.bin", when, size, error));
  EXPECT_EQ(size, 5);
  // IsTimeElapsed takes milliseconds, a start and now: with 0 any past moment has elapsed, while a
  // file just written is not yet 60000 ms old.
  EXPECT_TRUE(IsTimeElapsed(0, when, std::chrono::system_clock::now()));
  EXPECT_FALSE(IsTimeElapsed(60000, when, std::chrono::system_clock::now()));
  // On failure the size is set to 0 and the time to a default DateTime, whatever they held before.
  EXPECT_FALSE(GetFileDateTime(dir.Path() + "missing", when, size, error));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(when, DateTime{});
  EXPECT_EQ(error.rfind("GetFileDateTime exception: ", 0), 0u);
}

TEST(StepIndex, WrapsAndClampsAsTheSelectionMovesNeed) {
  struct Case {
    int current, min, max;
    bool wrap;
    int step, expected;
  } cases[] = {
      {15, 0, 15, true, 1, 0},   {15, 0, 15, false, 1, 15},  {-1, 0, 15, true, 1, 0},
      {20, 0, 15, true, -1, 19}, {3, 0, 15, false, 1, 4},    {0, 0, 15, true, -1, 15},
      {0, 0, 15, false, -1, 0},  {-5, 0, 15, false, -1, 15}, {20, 0, 15, false, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StepIndex(c.current, c.min, c.max, c.wrap, c.step), c.expected)
        << c.current << " step " << c.step << " wrap " << c.wrap;
}

TEST(IsValidStampText, ChecksCalendarAndClock) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2003-07-15 08:30:00", true},
      {"2003-07-15 24:00:00", true},
      {"2003-07-15 24:00:01", false},
      {"2003-13-15 08:30:00", false},
      {"2003-02-30 08:30:00", false},
      {"2004-02-29 00:00:00", true},
      {"1900-02-29 00:00:00", false},
      {"2000-02-29 00:00:00", true},
      {"2003-04-31 08:30:00", false},
      {"2003-07-15 25:30:00", false},
      {"0000-07-15 08:30:00", false},
      {"2003/07/15T08h30m00", true},
      {"", false},
      {"2003-07-15", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidStampText(c.text), c.valid) << c.text;
}

TEST(FormatThousands, GroupsDigits) {
  EXPECT_EQ(FormatThousands(0), "0");
  EXPECT_EQ(FormatThousands(999), "999");
  EXPECT_EQ(FormatThousands(1234567), "1,234,567");
  EXPECT_EQ(FormatThousands(-1234), "-1,234");
  // The most negative 64-bit value is checked, whose magnitude does not fit in a signed 64-bit
  // integer.
  EXPECT_EQ(FormatThousands(INT64_MIN), "-9,223,372,036,854,775,808");
  // The second argument replaces the default comma as the group separator.
  EXPECT_EQ(FormatThousands(1234567, '.'), "1.234.567");
}

TEST(FormatTimeOfDay, PadsEachField) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 4;
  t.tm_min = 7;
  t.tm_sec = 9;
  // tm_isdst -1 lets mktime decide on daylight saving; single-digit hour, minute and second check
  // the zero padding.
  t.tm_isdst = -1;
  const auto time =
      std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(42);
  EXPECT_EQ(FormatTimeOfDay(false, time), "04:07:09");
  // With true, the milliseconds are added after a dot as three digits, so 42 ms gives ".042".
  EXPECT_EQ(FormatTimeOfDay(true, time), "04:07:09.042");
}

TEST(GetComputerNameText, IsShortUpperCaseWithoutDomain) {
  const std::string name = GetComputerNameText();
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  for (char c : name) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << name;
  // The machine's own name, as the kernel gives it: its first label, at most 15 characters,
  // upper case. A machine always has one, so the text is never empty.
  utsname machine{};
  ASSERT_EQ(::uname(&machine), 0);
  std::string expected(machine.nodename);
  ASSERT_FALSE(expected.empty());
  expected = expected.substr(0, expected.find('.')).substr(0, 15);
  for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name, expected);
}

}  // namespace
}  // namespace vistrelon

namespace vistrelon {
namespace {

TEST(DecimalInRange, OnlyDigitsWithinTheLimitsCount) {
  // DecimalInRange takes text, digit limit, minimum, maximum and a fallback; anything but plain
  // digits within the limit and range gives 7, e.g. "065535" has six digits for a limit of five,
  // and "0" is below the minimum 1.
  const struct {
    const char* text;
    std::size_t maxDigits;
    std::uint64_t expected;
  } cases[] = {
      {"80", 5, 80},
      {"65535", 5, 65535},
      {"065535", 5, 7},
      {"65536", 5, 7},
      {"0", 5, 7},
      {"", 5, 7},
      {" 80", 5, 7},
      {"+80", 5, 7},
      {"8a", 5, 7},
      {"-1", 5, 7},
      {"1", 1, 1},
      {"10", 1, 7},
      {"99999999999999999999", 19, 7},  // 20 digits: more than a 64-bit value can hold
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecimalInRange(c.text, c.maxDigits, 1, 65535, 7), c.expected)
        << "\"" << c.text << "\" in " << c.maxDigits << " digits";
  // A 13-digit value within its digit limit and maximum is returned as it is.
  EXPECT_EQ(DecimalInRange("1000000000000", 13, 1, 1000000000000ull, 7), 1000000000000ull);
}

}  // namespace
}  // namespace vistrelon
