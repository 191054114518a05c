/*
 * Converts between instants in milliseconds since the epoch and text: local wall-clock text
 * through localtime_r, strftime and mktime, and UTC ISO text through gmtime_r and timegm. The
 * parsers check each character at a fixed position with Digits before they fill a tm.
 */
#include "services/WallClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vistrelon {

namespace {

std::tm LocalTm(std::int64_t ms) {
  // Floors toward earlier seconds, so that -1 ms gives second -1 and not 0, which puts instants
  // before the epoch in the right second.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm tm{};
  ::localtime_r(&seconds, &tm);
  return tm;
}

// Reads exactly `count` decimal digits from `at`. It is false when the text ends first or a
// character is not a digit.
bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string LocalTimeText(std::int64_t ms, const char* format) {
  const std::tm tm = LocalTm(ms);
  char text[96];
  // strftime returns 0 when the text would not fit in 96 bytes, so an empty string is returned
  // then.
  if (std::strftime(text, sizeof text, format, &tm) == 0) return {};
  return text;
}

bool ParseLocalTime(const std::string& text, std::int64_t nowMs, std::int64_t& ms) {
  // Starting from the local fields of nowMs lets "HH:MM:SS" keep that day's date.
  std::tm tm = LocalTm(nowMs);
  std::size_t at = 0;
  if (text.size() == 19) {
    int y = 0, mo = 0, d = 0;
    if (!Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' ||
        !Digits(text, 8, 2, d) || text[10] != ' ')
      return false;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    at = 11;
  } else if (text.size() != 8) {
    return false;
  }
  int h = 0, mi = 0, s = 0;
  if (!Digits(text, at, 2, h) || text[at + 2] != ':' || !Digits(text, at + 3, 2, mi) ||
      text[at + 5] != ':' || !Digits(text, at + 6, 2, s))
    return false;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // -1 lets mktime decide whether summer time applies at that date.
  tm.tm_isdst = -1;
  const std::tm wanted = tm;
  const std::time_t t = std::mktime(&tm);
  // mktime moves a day or time that does not exist (2024-02-30, 25:00, the hour skipped when
  // summer time begins) to another one: those are refused.
  if (t == static_cast<std::time_t>(-1) || tm.tm_year != wanted.tm_year ||
      tm.tm_mon != wanted.tm_mon || tm.tm_mday != wanted.tm_mday || tm.tm_hour != wanted.tm_hour ||
      tm.tm_min != wanted.tm_min || tm.tm_sec != wanted.tm_sec)
    return false;
  // Only whole seconds are parsed, so the result is always a multiple of 1000.
  ms = static_cast<std::int64_t>(t) * 1000;
  return true;
}

std::int64_t LocalDayStartMs(std::int64_t ms) {
  std::tm tm = LocalTm(ms);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

std::string UtcIsoText(std::int64_t ms) {
  // Keeps the fraction in 0..999 even for negative ms: -1 gives fraction 999 and second -1, so the
  // text is 1969-12-31T23:59:59.999000Z.
  const std::int64_t fraction = ((ms % 1000) + 1000) % 1000;
  const std::time_t seconds = static_cast<std::time_t>((ms - fraction) / 1000);
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  char rest[16];
  std::snprintf(rest, sizeof rest, ".%03d000Z", static_cast<int>(fraction));
  return std::string(text) + rest;
}

std::int64_t ParseUtcIso(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Either 'T' or a space may separate date and time. Text after the seconds other than a '.'
  // fraction is ignored.
  if (text.size() < 19 || !Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) ||
      text[7] != '-' || !Digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != ' ') ||
      !Digits(text, 11, 2, h) || text[13] != ':' || !Digits(text, 14, 2, mi) || text[16] != ':' ||
      !Digits(text, 17, 2, s))
    return -1;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  const std::time_t seconds = ::timegm(&tm);
  if (seconds == static_cast<std::time_t>(-1)) return -1;
  std::int64_t ms = 0;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    int digits = 0;
    // Only the first three fraction digits count, and the rest are skipped. ".5" becomes 500 ms,
    // and ".123456" becomes 123.
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
      if (digits < 3) ms = ms * 10 + (text[at] - '0');
    for (; digits < 3; ++digits) ms *= 10;
  }
  return static_cast<std::int64_t>(seconds) * 1000 + ms;
}

}  // namespace vistrelon
