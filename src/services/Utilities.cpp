/*
 * Small standalone helpers over strings, POSIX file calls and system_clock time points. None of
 * them keeps state between calls. The ones with an errorText output fill it only when they return
 * false.
 */
#include "services/Utilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vistrelon {

std::uint64_t DecimalInRange(const std::string& text, std::size_t maxDigits, std::uint64_t minimum,
                             std::uint64_t maximum, std::uint64_t fallback) {
  // The 19-digit cap keeps value * 10 + digit below 2^64, because the largest 19-digit number is
  // under 1.85 × 10^19. E.g. "0042" with maxDigits 4 and range 1..100 gives 42, while "+5" or ""
  // gives the fallback.
  if (text.empty() || text.size() > std::min<std::size_t>(maxDigits, 19)) return fallback;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value >= minimum && value <= maximum ? value : fallback;
}

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const auto first = text.find_first_not_of(blanks);
  // Empty text, or text made only of blanks, gives an empty result.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string LowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SameText(const std::string& a, const std::string& b) {
  // Lengths are compared first; then each pair of bytes is compared after folding both with
  // std::tolower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string SystemErrorText(int error) {
  // generic_category gives the standard message text for an errno value.
  return std::generic_category().message(error);
}

std::string SetTrailingBackslash(bool add, const std::string& path) {
  // Only spaces are trimmed: a path may legitimately hold other blanks at its ends.
  const auto first = path.find_first_not_of(' ');
  // Empty or all-space input returns before result.back() is read, which on an empty string would
  // be undefined.
  if (first == std::string::npos) return {};
  std::string result = path.substr(first, path.find_last_not_of(' ') - first + 1);
  const bool ends = result.back() == '/';
  if (add && !ends) result += '/';
  // E.g. "  /data " with add gives "/data/", and "/" without add gives an empty text.
  if (!add && ends) result.pop_back();
  return result;
}

bool DirectoryCreate(const std::string& folder, std::string& errorText) {
  std::error_code ec;
  // An existing folder returns here, before create_directories, so it is not taken as a failure.
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  // Checked again because create_directories returns false for a folder that already exists. When
  // no error code was set, the text of not_a_directory is reported.
  if (std::filesystem::is_directory(folder)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  errorText = "DirectoryCreate exception - (" + folder + ") " + ec.message();
  return false;
}

bool GetFileDateTime(const std::string& fileName, DateTime& dateTime, std::int64_t& size,
                     std::string& errorText) {
  dateTime = DateTime{};
  size = 0;
  struct stat st {};
  // stat follows symbolic links, so a link is reported by its target.
  if (::stat(fileName.c_str(), &st) != 0) {
    errorText = "GetFileDateTime exception: " + SystemErrorText(errno);
    return false;
  }
  // Any existing file that is not regular, such as a folder or a device, is reported with the text
  // of EISDIR.
  if (!S_ISREG(st.st_mode)) {
    errorText = "GetFileDateTime exception: " + SystemErrorText(EISDIR);
    return false;
  }
  // The seconds and nanoseconds of the modification time combine into a system_clock time point,
  // truncated to the clock's tick.
  dateTime = DateTime{
      std::chrono::seconds(st.st_mtim.tv_sec) +
      std::chrono::duration_cast<DateTime::duration>(std::chrono::nanoseconds(st.st_mtim.tv_nsec))};
  size = st.st_size;
  return true;
}

std::string FormatThousands(std::int64_t value, char separator) {
  const bool negative = value < 0;
  // Work on the unsigned magnitude so that the smallest 64-bit value formats too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : value;
  std::string digits = std::to_string(magnitude);
  std::string out;
  const int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    const int rest = n - 1 - i;
    // A separator follows a digit when a nonzero multiple of three digits remains. For 1234567 one
    // goes after the 1 (rest 6) and one after the 4 (rest 3), giving "1,234,567".
    if (rest > 0 && rest % 3 == 0) out += separator;
  }
  return negative ? "-" + out : out;
}

std::string FormatTimeOfDay(bool milliseconds, DateTime time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  // The remainder is negative for times before the epoch, so it is shifted by 1000 into 0..999
  // before printing.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()) % 1000;
  char buf[32];
  if (milliseconds)
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d.%.3d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((ms.count() + 1000) % 1000));
  else
    std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

namespace {
// Returns 0 when the field runs past the end or holds a non-digit. For year, month and day, whose
// ranges start at 1, that makes the text invalid.
int NumberAt(const std::string& text, std::size_t pos, std::size_t len) {
  if (pos + len > text.size()) return 0;
  int value = 0;
  for (std::size_t i = pos; i < pos + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Gregorian rule: a century year is a leap year only when it is divisible by 400.
bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
}  // namespace

bool IsValidStampText(const std::string& text) {
  // The fields are read at offsets 0, 5, 8, 11, 14 and 17; the characters between them are never
  // checked.
  const int year = NumberAt(text, 0, 4), month = NumberAt(text, 5, 2), day = NumberAt(text, 8, 2);
  const int hour = NumberAt(text, 11, 2), minute = NumberAt(text, 14, 2),
            second = NumberAt(text, 17, 2);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  // February gets a 29th day in leap years.
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  if (day < 1 || day > days) return false;
  // 24:00:00 counts as the end of the day; any other hour above 23 fails.
  if (hour == 24 && minute == 0 && second == 0) return true;
  return hour <= 23 && minute <= 59 && second <= 59;
}

std::int16_t StepIndex(std::int16_t current, std::int16_t minimum, std::int16_t maximum, bool wrap,
                       int step) {
  // Forward: a current value above maximum restarts at minimum. At maximum the result is minimum
  // with wrap, else it stays unchanged. With minimum 0 and maximum 3, 2 gives 3, and 3 gives 0
  // with wrap or 3 without.
  if (step >= 0) {
    if (current > maximum) return minimum;
    if (static_cast<std::int16_t>(current + 1) <= maximum && current < maximum)
      return static_cast<std::int16_t>(current + 1);
    return wrap ? minimum : current;
  }
  // Backward mirrors this: a value below minimum jumps to maximum, and at minimum the result wraps
  // to maximum or stays.
  if (current < minimum) return maximum;
  if (static_cast<std::int16_t>(current - 1) >= minimum && current > minimum)
    return static_cast<std::int16_t>(current - 1);
  return wrap ? maximum : current;
}

bool IsTimeElapsed(std::int64_t ms, DateTime a, DateTime b) {
  // The absolute difference is truncated to whole milliseconds, so the order of a and b does not
  // matter.
  const auto diff = std::chrono::duration_cast<std::chrono::milliseconds>(a > b ? a - b : b - a);
  return diff.count() >= ms;
}

std::string GetComputerNameText() {
  char buf[256] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
  // truncated. A failing call gives an empty text.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  std::string name(buf);
  name = name.substr(0, name.find('.')).substr(0, 15);
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace vistrelon
