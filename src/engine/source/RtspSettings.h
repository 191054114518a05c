// The RTSP choices a camera connection takes from the settings file.
#pragma once

#include <string>

namespace vistrelon {

// How the camera sends its RTP packets: interleaved in the RTSP connection (passes firewalls
// and NAT, loses nothing) or as separate UDP datagrams (less delay, may lose packets).
enum class RtspTransport { Tcp, Udp };

// Section "Stream", key "RtspTransport": "tcp" or "udp" in any letter case, blanks around
// allowed; anything else gives tcp.
RtspTransport RtspTransportFromText(const std::string& text);

// The transport for a new connection, read from the settings file now.
RtspTransport LoadRtspTransport();

}  // namespace vistrelon
