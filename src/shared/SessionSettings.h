// A camera session's options as the settings file gives them (section "Stream"): what the
// program and the command-line tools read, once, for each session they make.
#pragma once

#include "engine/session/CameraSession.h"

namespace vistrelon {

// "RtspTransport", "MaxFrameBytes", "MaxPicturePixels" and "AutoReconnect", each read with
// its own rules for bad values (StreamSettings, RtspSettings).
CameraSession::Options LoadSessionOptions();

}  // namespace vistrelon
