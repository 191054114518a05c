// The process-wide count of running captures, under its own lock. The viewer offers to start
// a capture only while fewer than kMaxActiveCaptures run.
#pragma once

#include <cstdint>

namespace vistrelon {

constexpr std::int32_t kMaxActiveCaptures = 2;

std::int32_t ActiveCaptureCount();
// Adds one, or takes one away while the count is above 0.
void ChangeActiveCaptureCount(bool up);

}  // namespace vistrelon
