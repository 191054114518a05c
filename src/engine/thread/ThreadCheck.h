// The thread rule of sessions, streams and captures checked where it is easy to break: every
// public entry runs on its owner thread. On in debug and test builds (CMake option
// VISTRELON_THREAD_CHECKS); a call from another thread aborts with the function's name, so
// that a race shows where it starts instead of as memory gone wrong later.
#pragma once

#include "engine/thread/CreatingThread.h"
#include "engine/thread/OwnerThread.h"

namespace vistrelon {

// Writes "<function> called off its owner thread" to standard error and aborts.
[[noreturn]] void OwnerThreadViolated(const char* function);

// Whether the engine was built with the checks.
bool ThreadChecksOn();

// Whether the caller runs off the owner's thread: an owner thread by pointer (none: no check),
// or the thread that made the object.
template <typename Owner>
bool OffOwnerThread(const Owner& owner) {
  return owner && !owner->IsCurrent();
}
inline bool OffOwnerThread(const CreatingThread& madeOn) {
  return !madeOn.IsCurrent();
}

}  // namespace vistrelon

#if defined(VISTRELON_THREAD_CHECKS) && VISTRELON_THREAD_CHECKS
#define VISTRELON_ASSERT_OWNER_THREAD(owner)                                                       \
  do {                                                                                             \
    if (::vistrelon::OffOwnerThread(owner)) ::vistrelon::OwnerThreadViolated(__PRETTY_FUNCTION__); \
  } while (false)
#else
#define VISTRELON_ASSERT_OWNER_THREAD(owner) \
  do {                                       \
  } while (false)
#endif
