/*
 * Builds the session options from the settings file's Stream section: frame and picture limits,
 * RTSP transport and automatic reconnection.
 */
#include "engine/session/SessionSettings.h"

#include "engine/source/RtspSettings.h"
#include "engine/source/StreamSettings.h"
#include "services/AppSettings.h"

namespace vistrelon {

CameraSession::Options LoadSessionOptions() {
  CameraSession::Options options;
  StreamLimits& limits = options.source.limits;
  limits.maxFrameBytes = MaxFrameBytesFromText(ReadSettingsFile("Stream", "MaxFrameBytes"));
  limits.maxPicturePixels =
      MaxPicturePixelsFromText(ReadSettingsFile("Stream", "MaxPicturePixels"));
  options.source.rtspTransport = RtspTransportFromText(ReadSettingsFile("Stream", "RtspTransport"));
  // An absent AutoReconnect entry reads as "1".
  options.autoReconnect = AutoReconnectFromText(ReadSettingsFile("Stream", "AutoReconnect", "1"));
  return options;
}

}  // namespace vistrelon
