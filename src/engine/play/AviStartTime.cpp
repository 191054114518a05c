/*
 * Finds when an AVI capture began. AviFileStartTime reads up to the first 128 KiB of a regular
 * file and hands them to ParseAviStartTime. That function checks the RIFF "AVI " header, then
 * FindDate walks the top-level chunks and looks one level into LIST hdrl for an IDIT chunk.
 * ParseDateText reads that chunk's text in one of two layouts, and LocalToUtcMs turns it into an
 * instant through mktime as local time. Without a readable chunk, the start is the file's
 * modification time minus the given duration.
 */
#include "engine/play/AviStartTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace vistrelon {

namespace {

// RIFF stores sizes little-endian: the bytes 10 00 00 00 (hex) read as 16.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsTag(const std::uint8_t* p, const char* tag) {
  return std::memcmp(p, tag, 4) == 0;
}

// Local broken-down time to an instant; false for fields out of range or a moment mktime
// moves (the 31st of February).
bool LocalToUtcMs(int year, int month, int day, int hour, int minute, int second,
                  std::int64_t& utcMs) {
  // Fields are bounded before mktime, which would otherwise quietly normalise them, turning month
  // 13 into the next year.
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies, so local times on either side of a
  // change get their own offset.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime carries an impossible day over: day 31 of month 2 in a common year becomes day 3 of
  // month 3. The changed tm_mday and tm_mon reveal this and refuse it.
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day || tm.tm_mon != month - 1)
    return false;
  utcMs = static_cast<std::int64_t>(t) * 1000;
  return true;
}

bool ParseDateText(const std::string& text, std::int64_t& utcMs) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char weekday[4] = {0}, monthName[4] = {0};
  int used = 0;
  // %3s is bounded so that each 4-byte buffer keeps its terminating NUL. All seven fields must
  // convert before the month name is looked up.
  if (std::sscanf(text.c_str(), "%3s %3s %d %d:%d:%d %d%n", weekday, monthName, &day, &hour,
                  &minute, &second, &year, &used) == 7) {
    for (int m = 0; m < 12; ++m)
      if (std::strcmp(monthName, kMonths[m]) == 0) month = m + 1;
    return month != 0 && LocalToUtcMs(year, month, day, hour, minute, second, utcMs);
  }
  // Both separators must be the same character, either ':' or '-', so a mixed "YYYY:MM-DD" is
  // refused.
  char s1 = 0, s2 = 0;
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d", &year, &s1, &month, &s2, &day, &hour,
                  &minute, &second) == 8 &&
      s1 == s2 && (s1 == ':' || s1 == '-'))
    return LocalToUtcMs(year, month, day, hour, minute, second, utcMs);
  return false;
}

// The date chunk among the chunks in [pos, end); looks one level into LIST hdrl.
bool FindDate(const std::uint8_t* data, std::size_t pos, std::size_t end, int depth,
              std::int64_t& utcMs) {
  while (pos < end && end - pos >= 8) {
    const std::uint8_t* chunk = data + pos;
    const std::uint32_t size = Le32(chunk + 4);
    const std::size_t body = pos + 8;
    const std::size_t available = end - body;
    if (IsTag(chunk, "IDIT")) {
      // The text is capped at the declared size, at the bytes present and at 64, so a bogus size
      // cannot read past the buffer. The resize then cuts the text at its first NUL, dropping any
      // padding.
      const std::size_t n = std::min<std::size_t>({size, available, 64});
      std::string text(reinterpret_cast<const char*>(data + body), n);
      text.resize(std::strlen(text.c_str()));
      return ParseDateText(text, utcMs);
    }
    if (depth == 0 && IsTag(chunk, "LIST") && size >= 4 && available >= 4 &&
        IsTag(data + body, "hdrl")) {
      // The nested walk ends at the list's end, clipped to the bytes present.
      const std::size_t listEnd = body + std::min<std::size_t>(size, available);
      if (FindDate(data, body + 4, listEnd, depth + 1, utcMs)) return true;
    }
    if (depth == 0 && IsTag(chunk, "LIST") && available >= 4 && IsTag(data + body, "movi"))
      return false;  // the frames begin: no header chunk follows
    // RIFF pads odd-sized chunks to an even length: a chunk of size 5 takes 8 + 5 + 1 = 14 bytes.
    // A step beyond the remaining bytes means a cut header, and the walk stops.
    const std::size_t step = 8 + static_cast<std::size_t>(size) + (size & 1);
    if (step > end - pos) return false;
    pos += step;
  }
  return false;
}

}  // namespace

bool ParseAviStartTime(const std::uint8_t* data, std::size_t size, std::int64_t& utcMs) {
  // Twelve bytes hold "RIFF", the file size and the form type "AVI ".
  if (data == nullptr || size < 12 || !IsTag(data, "RIFF") || !IsTag(data + 8, "AVI "))
    return false;
  std::int64_t found = 0;
  // A local value is used so that utcMs is untouched on failure.
  if (!FindDate(data, 12, size, 0, found)) return false;
  utcMs = found;
  return true;
}

bool AviFileStartTime(const std::string& path, std::int64_t durationMs, std::int64_t& utcMs,
                      bool& fromChunk) {
  fromChunk = false;
  // O_NONBLOCK keeps opening a FIFO from blocking; S_ISREG below refuses anything that is not a
  // regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // The header, with its super index of up to 4096 entries, fits in the first 128 KiB.
  std::vector<std::uint8_t> head(statted ? 128 * 1024 : 0);
  ssize_t got = 0;
  if (statted) {
    for (;;) {
      got = ::pread(fd, head.data(), head.size(), 0);
      // pread is retried only when a signal interrupted it; any other failure leaves got negative.
      if (got >= 0 || errno != EINTR) break;
    }
  }
  ::close(fd);
  if (!statted) return false;
  // A short file gives fewer than 128 KiB, and only the bytes actually read are parsed.
  if (got > 0 && ParseAviStartTime(head.data(), static_cast<std::size_t>(got), utcMs)) {
    fromChunk = true;
    return true;
  }
  // The modification time in milliseconds: 1000 s plus 250,000,000 ns gives 1,000,250 ms.
  const std::int64_t modified =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  // An unknown or negative duration counts as 0, so the start is then the modification time
  // itself.
  utcMs = modified - (durationMs > 0 ? durationMs : 0);
  return true;
}

}  // namespace vistrelon
