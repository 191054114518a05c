#include "net/CurlHandles.h"

#include <mutex>

namespace vistrelon {

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace vistrelon
