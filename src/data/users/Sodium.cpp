#include "data/users/Sodium.h"

#include <sodium.h>

#include <stdexcept>

namespace vistrelon {

void StartSodium() {
  // sodium_init is safe to call from several threads and again; a static keeps it to one call.
  static const int started = sodium_init();
  if (started < 0) throw std::runtime_error("libsodium could not start");
}

}  // namespace vistrelon
