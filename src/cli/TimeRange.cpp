/*
 * Converts the typed --from and --to texts to a millisecond range, leaving an empty end at the
 * int64 extreme, and refuses text that is not a time or a reversed range.
 */
#include "cli/TimeRange.h"

#include <limits>
#include <utility>

#include "services/WallClock.h"

namespace cli {

bool ParseTimeRange(const std::string& from, const std::string& to, std::int64_t& fromMs,
                    std::int64_t& toMs, std::string& message) {
  // Read once, so both texts resolve against the same moment when only HH:MM:SS is given.
  const std::int64_t now = vistrelon::WallClockMs();
  fromMs = std::numeric_limits<std::int64_t>::min();
  toMs = std::numeric_limits<std::int64_t>::max();
  for (const auto& [text, ms] : {std::pair{&from, &fromMs}, std::pair{&to, &toMs}})
    if (!text->empty() && !vistrelon::ParseLocalTime(*text, now, *ms)) {
      message = "\"" + *text +
                "\" is not a time: YYYY-MM-DD HH:MM:SS, or HH:MM:SS for today, in local time";
      return false;
    }
  if (fromMs > toMs) {
    message = "--from is later than --to";
    return false;
  }
  return true;
}

}  // namespace cli
