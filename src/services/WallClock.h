// Instants as the recorder, its index and the tools keep them (milliseconds since the Unix
// epoch, UTC) and as people read them: local wall-clock time "YYYY-MM-DD HH:MM:SS", and the UTC
// text files carry as their creation time.
#pragma once

#include <cstdint>
#include <string>

namespace vistrelon {

std::int64_t WallClockMs();
// "YYYY-MM-DD HH:MM:SS" in local time (milliseconds dropped), or the strftime format given.
std::string LocalTimeText(std::int64_t ms, const char* format = "%Y-%m-%d %H:%M:%S");
// The instant of "YYYY-MM-DD HH:MM:SS", or of "HH:MM:SS" on the local day of nowMs, read as
// local time. False for any other text or a date or time that does not exist.
bool ParseLocalTime(const std::string& text, std::int64_t nowMs, std::int64_t& ms);
// The start of the local day that holds ms.
std::int64_t LocalDayStartMs(std::int64_t ms);
// "2026-12-13T07:04:54.123000Z": UTC with microseconds, as libavformat writes creation times.
std::string UtcIsoText(std::int64_t ms);
// The instant of such a text (the fraction optional, any number of its digits); -1 when the
// text is none.
std::int64_t ParseUtcIso(const std::string& text);

}  // namespace vistrelon
