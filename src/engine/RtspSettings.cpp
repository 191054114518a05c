#include "engine/RtspSettings.h"

#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "services/Utilities.h"

namespace vistrelon {

RtspTransport RtspTransportFromText(const std::string& text) {
  return SameText(Trim(text), "udp") ? RtspTransport::Udp : RtspTransport::Tcp;
}

RtspTransport LoadRtspTransport() {
  std::string error, value;
  // A private accessor: the shared one keeps the section its window last used.
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  if (!Reg_GetKeyValue(settings, "", "Stream", "", error, value, "RtspTransport"))
    return RtspTransport::Tcp;
  return RtspTransportFromText(value);
}

}  // namespace vistrelon
