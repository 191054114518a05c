// libsodium started once for the process before any of its random numbers or password hashes.
#pragma once

namespace vistrelon {

// Starts the library the first time; later calls return at once. Throws when it cannot start
// (no source of random numbers).
void StartSodium();

}  // namespace vistrelon
