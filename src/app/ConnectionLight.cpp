#include "app/ConnectionLight.h"

#include "app/ConnectionStatus.h"

namespace vistrelon {

QColor ConnectionLightColor(int status, bool connected, bool capturing) {
  switch (status) {
    case CS_CONNECTED:
      return capturing ? kLightRed : kLightLime;
    case CS_CAPTURESTARTED:
      return connected ? kLightRed : kLightYellow;
    case CS_CAPTURESTOPPED:
      return connected ? kLightLime : kLightYellow;
    default:
      // A capture stays armed while its camera is away, and the light says so.
      return status == CS_DISCONNECTED && capturing ? kLightRed : kLightYellow;
  }
}

}  // namespace vistrelon
