// What a frame source is told when it is made: the owner reads these from its settings and
// hands them down, so that nothing below the owner reads the settings file.
#pragma once

#include "engine/source/StreamLimits.h"

namespace vistrelon {

// How the camera sends its RTP packets: interleaved in the RTSP connection (passes firewalls
// and NAT, loses nothing) or as separate UDP datagrams (less delay, may lose packets).
enum class RtspTransport { Tcp, Udp };

struct SourceOptions {
  StreamLimits limits;
  RtspTransport rtspTransport = RtspTransport::Tcp;  // setting "Stream"/"RtspTransport"
};

}  // namespace vistrelon
