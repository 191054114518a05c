// Times as the tool prints and reads them: local wall-clock time "YYYY-MM-DD HH:MM:SS", for
// instants kept as milliseconds since the Unix epoch, UTC.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

std::int64_t NowMs();
// "YYYY-MM-DD HH:MM:SS" in local time (milliseconds dropped).
std::string LocalTimeText(std::int64_t ms);
// The instant of "YYYY-MM-DD HH:MM:SS", or of "HH:MM:SS" on the local day of nowMs, read as
// local time. False for any other text or a date or time that does not exist.
bool ParseLocalTime(const std::string& text, std::int64_t nowMs, std::int64_t& ms);
// The start of the local day that holds ms.
std::int64_t LocalDayStartMs(std::int64_t ms);

}  // namespace cli
