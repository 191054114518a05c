// The connection status numbers that windows pass each other (a tile to its viewer, the record
// editor's preview to its light); the engine tells its owners a SessionStatus, which the
// viewer frame turns into one of these at its edge.
#pragma once

#include "engine/base/SessionStatus.h"

namespace vistrelon {

enum ConnectionStatus : int {
  CS_DISCONNECTED = 0,
  CS_CONNECTED = 1,
  CS_CAPTURESTARTED = 2,
  CS_CAPTURESTOPPED = 3,
};

int ConnectionStatusCode(SessionStatus status);

}  // namespace vistrelon
