/*
 * Prints a line when a reconnection is scheduled, and "connected" when the session comes back
 * after such a drop; dropped_ keeps the first connection silent. Every status goes to
 * StatusChanged first, for subclasses such as the probe's listener.
 */
#include "cli/ReconnectionPrinter.h"

#include <cstdio>

#include "engine/session/EndReasonText.h"

namespace cli {

void ReconnectionPrinter::OnReconnectScheduled(const vistrelon::EndInfo& end,
                                               std::chrono::seconds delay) {
  dropped_ = true;
  std::printf("disconnected: %s; reconnecting in %lld s\n", vistrelon::EndReasonText(end).c_str(),
              static_cast<long long>(delay.count()));
  std::fflush(stdout);
}

void ReconnectionPrinter::OnStatus(vistrelon::SessionStatus status) {
  StatusChanged(status);
  if (status == vistrelon::SessionStatus::Connected && dropped_) {
    dropped_ = false;
    std::printf("connected\n");
    std::fflush(stdout);
  }
}

}  // namespace cli
