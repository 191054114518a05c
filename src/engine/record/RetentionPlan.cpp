/*
 * Chooses segments to delete by walking them oldest first, keeping running figures of the space
 * they take and the space left free.
 */
#include "engine/record/RetentionPlan.h"

#include <algorithm>
#include <numeric>

namespace vistrelon {

std::vector<std::size_t> PlanRetention(const std::vector<RetentionCandidate>& candidates,
                                       const std::vector<std::int64_t>& keepDays,
                                       const RetentionLimits& limits) {
  std::vector<std::size_t> order(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The sort is stable, so segments with the same start keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return candidates[a].startUtcMs < candidates[b].startUtcMs;
  });
  std::int64_t total = limits.totalBytes;
  std::int64_t free = limits.freeBytes;
  const auto tooMuch = [&] {
    return (limits.budgetBytes > 0 && total > limits.budgetBytes) ||
           (free >= 0 && free < limits.keepFreeBytes);
  };
  std::vector<std::size_t> chosen;
  for (std::size_t i : order) {
    const RetentionCandidate& c = candidates[i];
    const std::int64_t days = i < keepDays.size() ? keepDays[i] : 0;
    // With 7 days, a segment goes when it ended more than 604800000 ms before now.
    const bool expired = days > 0 && c.endUtcMs < limits.nowUtcMs - days * 86400000;
    if (!expired && !tooMuch()) continue;
    chosen.push_back(i);
    total -= c.bytes;
    // Each choice counts as freed, so later segments are taken only while a limit is still
    // exceeded; expired ones are taken regardless.
    if (free >= 0) free += c.bytes;
  }
  return chosen;
}

}  // namespace vistrelon
