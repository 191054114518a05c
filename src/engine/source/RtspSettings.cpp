/*
 * Reads the transport setting: trimmed "udp" in any letter case gives UDP, all else TCP.
 */
#include "engine/source/RtspSettings.h"

#include "services/Utilities.h"

namespace vistrelon {

RtspTransport RtspTransportFromText(const std::string& text) {
  return SameText(Trim(text), "udp") ? RtspTransport::Udp : RtspTransport::Tcp;
}

}  // namespace vistrelon
