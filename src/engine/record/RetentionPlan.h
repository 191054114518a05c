// Which segments retention deletes, decided from figures alone: the oldest closed segments
// first, across all views, until the budget, the free space and every view's days are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrelon {

// A closed segment that retention may delete.
struct RetentionCandidate {
  std::string viewKey;
  std::int64_t startUtcMs = 0;
  std::int64_t endUtcMs = 0;
  std::int64_t bytes = 0;
};

struct RetentionLimits {
  std::int64_t budgetBytes = 0;    // the most all segments may take; 0: no budget
  std::int64_t keepFreeBytes = 0;  // what should stay free on the file system
  std::int64_t totalBytes = 0;     // of every segment, the open ones too
  std::int64_t freeBytes = -1;     // free on the file system now; -1 unknown
  std::int64_t nowUtcMs = 0;
};

// The candidates (any order) to delete, as indexes into candidates, oldest first: a segment
// that ended before its view's days (keepDays[i] for candidates[i]; 0: no limit), then the
// oldest others while the segments take more than the budget or the file system has less free
// than it should.
std::vector<std::size_t> PlanRetention(const std::vector<RetentionCandidate>& candidates,
                                       const std::vector<std::int64_t>& keepDays,
                                       const RetentionLimits& limits);

}  // namespace vistrelon
