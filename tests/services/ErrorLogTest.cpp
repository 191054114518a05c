/*
 * Tests WriteErrorLogEntry by reading the log back with IniFile. Each entry sits under a section
 * named by its date, with the time of day to the millisecond as its key. Its value is the computer
 * name in parentheses followed by the message flattened to one line. Entries of one day share a
 * section, an entry at the same millisecond replaces the earlier one, and a path that cannot be
 * created gives false.
 */
#include "services/ErrorLog.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "services/IniFile.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::ReadFile;

// tm_isdst = -1 lets mktime work out daylight saving itself, so the wall-clock fields are kept as
// given; milliseconds are added afterwards because std::tm holds whole seconds only.
DateTime LocalTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(ms);
}

TEST(ErrorLog, EveryEntryIsOneLine) {
  testsupport::TempDir dir;
  const std::string log = dir.Path() + "~ERRORLOG.TXT";
  // Every logged value begins with this prefix, for example "(name): ".
  const std::string who = "(" + GetComputerNameText() + "): ";
  // Each line break becomes spaces ("\r\n" gives two), a tab gives one space, and each multi-byte
  // or invalid byte sequence gives one space; the forged section header is flattened too, so it
  // cannot start a section.
  struct Case {
    const char* message;
    const char* logged;
  } cases[] = {
      {"Line one\r\nLine two", "Line one  Line two"},
      {"caf\xC3\xA9 ok", "caf  ok"},  // one character, one space
      {"tab\there", "tab here"},
      {"x\xE2\x82\xAC and \xF0\x9F\x93\xB7!", "x  and  !"},
      {"bad \xFF byte", "bad   byte"},
      {"[2004.01.01]\n09:00:00.000=(X): forged", "[2004.01.01] 09:00:00.000=(X): forged"},
  };
  // Each case gets the next millisecond, 09:12:05.000 to .005, so every entry has a key of its
  // own; with one shared millisecond each write would replace the last.
  int ms = 0;
  for (const auto& c : cases) {
    const DateTime when = LocalTime(2004, 3, 17, 9, 12, 5, ms++);
    ASSERT_TRUE(WriteErrorLogEntry(log, c.message, when));
    IniFile ini;
    ini.Load(log);
    EXPECT_EQ(ini.ReadString("2004.03.17", FormatTimeOfDay(true, when), ""), who + c.logged);
  }
  // Six entries in one section, nothing else.
  IniFile ini;
  ini.Load(log);
  EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"2004.03.17"});
  EXPECT_EQ(ini.SectionValues("2004.03.17").size(), 6u);
  // rfind with position 0 only matches at the start, so this checks that the file begins with the
  // section header and then the first entry, each ended by "\n".
  EXPECT_EQ(ReadFile(log).rfind("[2004.03.17]\n09:12:05.000=" + who + "Line one  Line two\n", 0),
            0u);
}

TEST(ErrorLog, SameMillisecondReplacesAndMidnightStartsADay) {
  testsupport::TempDir dir;
  const std::string log = dir.Path() + "log.txt";
  // 23:59:59.999 plus 2 ms is 00:00:00.001 of the next day, which opens the section [2004.03.18].
  const DateTime late = LocalTime(2004, 3, 17, 23, 59, 59, 999);
  ASSERT_TRUE(WriteErrorLogEntry(log, "first", late));
  // The same timestamp gives the same key, so "second" replaces "first" and only one entry stays
  // under 23:59:59.999.
  ASSERT_TRUE(WriteErrorLogEntry(log, "second", late));
  ASSERT_TRUE(WriteErrorLogEntry(log, "after midnight", late + std::chrono::milliseconds(2)));
  const std::string who = "(" + GetComputerNameText() + "): ";
  EXPECT_EQ(ReadFile(log), "[2004.03.17]\n23:59:59.999=" + who + "second\n[2004.03.18]\n" +
                               "00:00:00.001=" + who + "after midnight\n");
}

TEST(ErrorLog, AHomeThatCannotBeWrittenIsSilent) {
  testsupport::TempDir dir;
  // A regular file named "file" makes "file/~ERRORLOG.TXT" impossible to create; the write returns
  // false instead of throwing.
  std::ofstream(dir.Path() + "file") << "x";
  EXPECT_FALSE(
      WriteErrorLogEntry(dir.Path() + "file/~ERRORLOG.TXT", "lost", DateTime::clock::now()));
}

}  // namespace
}  // namespace vistrelon
