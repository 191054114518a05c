// What retention deletes: the oldest closed segments first across views, only as many as the
// budget, the free space and the views' days ask for.
#include <gtest/gtest.h>

#include <vector>

#include "engine/record/RetentionPlan.h"

using namespace vistrelon;

namespace {

constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kNow = 100 * kDay;

// Four segments of 10 bytes, of two views, given out of order: b1 (day 90), a1 (day 95),
// b2 (day 97), a2 (day 99).
std::vector<RetentionCandidate> Segments() {
  return {{"A", 95 * kDay, 95 * kDay + 600000, 10},
          {"B", 90 * kDay, 90 * kDay + 600000, 10},
          {"A", 99 * kDay, 99 * kDay + 600000, 10},
          {"B", 97 * kDay, 97 * kDay + 600000, 10}};
}

}  // namespace

TEST(RetentionPlanTest, OldestFirstOnlyAsMuchAsNeeded) {
  struct Case {
    const char* what;
    RetentionLimits limits;
    std::vector<std::int64_t> keepDays;
    std::vector<std::size_t> deleted;
  } cases[] = {
      {"no limit reached", {0, 0, 40, -1, kNow}, {}, {}},
      {"within the budget", {40, 0, 40, -1, kNow}, {}, {}},
      {"budget: the oldest across views", {25, 0, 40, -1, kNow}, {}, {1, 0}},
      {"budget counts open segments too", {15, 0, 50, -1, kNow}, {}, {1, 0, 3, 2}},
      {"free space below what should stay", {0, 100, 40, 85, kNow}, {}, {1, 0}},
      {"free space enough", {0, 100, 40, 100, kNow}, {}, {}},
      {"free space unknown", {0, 100, 40, -1, kNow}, {}, {}},
      {"days of view B", {0, 0, 40, -1, kNow}, {0, 5, 0, 5}, {1}},
      {"days and budget together", {35, 0, 40, -1, kNow}, {0, 0, 2, 0}, {1}},
      {"a kept day ends at the segment's end",
       {0, 0, 40, -1, 95 * kDay + 600000 + 2 * kDay},
       {2, 0, 0, 0},
       {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlanRetention(Segments(), c.keepDays, c.limits), c.deleted) << c.what;
}
