// The --from and --to times of the commands that list or export recordings.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// The times as the user typed them (YYYY-MM-DD HH:MM:SS, or HH:MM:SS for today, local time, as
// the times are printed), in ms since 1970 UTC; a time not given leaves its end of the range
// open. False with the message when one is not a time or --from is later than --to.
bool ParseTimeRange(const std::string& from, const std::string& to, std::int64_t& fromMs,
                    std::int64_t& toMs, std::string& message);

}  // namespace cli
