/*
 * Decides from an end reason whether to retry a connection, and from a try number how long to wait
 * first.
 */
#include "engine/session/ReconnectPolicy.h"

namespace vistrelon {

bool ShouldReconnect(EndReason reason) {
  switch (reason) {
    case EndReason::NetworkError:
    case EndReason::HttpStatus:
    case EndReason::Silence:
    case EndReason::FrameLimit:
    case EndReason::AnswerEnded:
    case EndReason::BadStream:
    case EndReason::Fault:
      return true;
    case EndReason::None:
    case EndReason::Requested:
    case EndReason::AuthFailed:
      return false;
  }
  // An EndReason value outside the listed cases is not retried.
  return false;
}

std::chrono::seconds ReconnectDelay(int attempt) {
  if (attempt < 0) attempt = 0;
  if (attempt >= 5) return std::chrono::seconds(30);
  // Try 3 waits 1 << 3 = 8 s; a negative attempt counts as 0.
  return std::chrono::seconds(1 << attempt);
}

}  // namespace vistrelon
