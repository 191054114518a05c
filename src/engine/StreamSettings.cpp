/*
 * Reads the stream limits and the auto-reconnect switch from the settings file's "Stream" section,
 * turning each text into a bounded value.
 */
#include "engine/source/StreamSettings.h"

#include "services/AppSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

std::size_t MaxFrameBytesFromText(const std::string& text) {
  // The matching default from a fresh StreamLimits is passed as the fallback value.
  return static_cast<std::size_t>(DecimalInRange(Trim(text), 12, kMinMaxFrameBytes,
                                                 kMaxMaxFrameBytes, StreamLimits{}.maxFrameBytes));
}

std::uint64_t MaxPicturePixelsFromText(const std::string& text) {
  // The upper bound is 65500 × 65500 pixels.
  return DecimalInRange(Trim(text), 12, 1, 65500ull * 65500ull, StreamLimits{}.maxPicturePixels);
}

StreamLimits LoadStreamLimits() {
  StreamLimits limits;
  limits.maxFrameBytes = MaxFrameBytesFromText(ReadSettingsFile("Stream", "MaxFrameBytes"));
  limits.maxPicturePixels =
      MaxPicturePixelsFromText(ReadSettingsFile("Stream", "MaxPicturePixels"));
  return limits;
}

bool AutoReconnectFromText(const std::string& text) {
  // Only a trimmed "0" turns reconnecting off; an empty value, "no" or "false" leave it on.
  return Trim(text) != "0";
}

bool LoadAutoReconnect() {
  return AutoReconnectFromText(ReadSettingsFile("Stream", "AutoReconnect", "1"));
}

}  // namespace vistrelon
