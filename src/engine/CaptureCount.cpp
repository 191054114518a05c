/*
 * Keeps a process-wide count of running captures under one mutex. A decrease at zero is ignored,
 * so stops never take the count below zero.
 */
#include "engine/capture/CaptureCount.h"

#include <mutex>

namespace vistrelon {

namespace {
std::mutex g_lock;
std::int32_t g_count = 0;
}  // namespace

std::int32_t ActiveCaptureCount() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_count;
}

void ChangeActiveCaptureCount(bool up) {
  std::lock_guard<std::mutex> g(g_lock);
  if (up)
    ++g_count;
  else if (g_count > 0)
    --g_count;
}

}  // namespace vistrelon
