/*
 * Reports an owner-thread violation by writing the function's name to standard error and aborting,
 * and tells whether the checks were compiled in.
 */
#include "engine/thread/ThreadCheck.h"

#include <cstdio>
#include <cstdlib>

namespace vistrelon {

void OwnerThreadViolated(const char* function) {
  std::fprintf(stderr, "Thread check failed: %s called off its owner thread\n", function);
  std::fflush(stderr);
  std::abort();
}

bool ThreadChecksOn() {
#if defined(VISTRELON_THREAD_CHECKS) && VISTRELON_THREAD_CHECKS
  return true;
#else
  return false;
#endif
}

}  // namespace vistrelon
