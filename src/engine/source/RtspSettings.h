// The RTSP choices a camera connection takes from the settings file, read as text.
#pragma once

#include <string>

#include "engine/source/SourceOptions.h"

namespace vistrelon {

// Section "Stream", key "RtspTransport": "tcp" or "udp" in any letter case, blanks around
// allowed; anything else gives tcp.
RtspTransport RtspTransportFromText(const std::string& text);

}  // namespace vistrelon
