/*
 * Builds session options from the settings file itself. Frame size, picture size, RTSP transport
 * and reconnect each go through their own parser, which decides what a missing or bad value
 * becomes.
 */
#include "shared/SessionSettings.h"

#include "engine/source/RtspSettings.h"
#include "engine/source/StreamSettings.h"
#include "services/AppSettings.h"

namespace vistrelon {

CameraSession::Options LoadSessionOptions() {
  CameraSession::Options options;
  StreamLimits& limits = options.source.limits;
  limits.maxFrameBytes = MaxFrameBytesFromText(ReadSettingsFile(setting::kMaxFrameBytes));
  limits.maxPicturePixels = MaxPicturePixelsFromText(ReadSettingsFile(setting::kMaxPicturePixels));
  options.source.rtspTransport = RtspTransportFromText(ReadSettingsFile(setting::kRtspTransport));
  options.autoReconnect = AutoReconnectFromText(ReadSettingsFile(setting::kAutoReconnect));
  return options;
}

}  // namespace vistrelon
