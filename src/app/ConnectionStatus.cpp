/*
 * Maps each engine SessionStatus to the CS_ number that windows pass each other; a value outside
 * the four known cases gives CS_DISCONNECTED.
 */
#include "app/ConnectionStatus.h"

namespace vistrelon {

int ConnectionStatusCode(SessionStatus status) {
  switch (status) {
    case SessionStatus::Disconnected:
      return CS_DISCONNECTED;
    case SessionStatus::Connected:
      return CS_CONNECTED;
    case SessionStatus::CaptureStarted:
      return CS_CAPTURESTARTED;
    case SessionStatus::CaptureStopped:
      return CS_CAPTURESTOPPED;
  }
  return CS_DISCONNECTED;
}

}  // namespace vistrelon
