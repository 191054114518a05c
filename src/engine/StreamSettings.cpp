#include "engine/StreamSettings.h"

#include "services/AppSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

std::size_t MaxFrameBytesFromText(const std::string& text) {
  const std::string t = Trim(text);
  const std::size_t fallback = StreamLimits{}.maxFrameBytes;
  if (t.empty() || t.size() > 12) return fallback;
  std::size_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value >= kMinMaxFrameBytes && value <= kMaxMaxFrameBytes ? value : fallback;
}

std::uint64_t MaxPicturePixelsFromText(const std::string& text) {
  const std::string t = Trim(text);
  const std::uint64_t fallback = StreamLimits{}.maxPicturePixels;
  if (t.empty() || t.size() > 12) return fallback;
  std::uint64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value >= 1 && value <= 65500ull * 65500ull ? value : fallback;
}

StreamLimits LoadStreamLimits() {
  StreamLimits limits;
  limits.maxFrameBytes = MaxFrameBytesFromText(ReadSettingsFile("Stream", "MaxFrameBytes"));
  limits.maxPicturePixels =
      MaxPicturePixelsFromText(ReadSettingsFile("Stream", "MaxPicturePixels"));
  return limits;
}

bool AutoReconnectFromText(const std::string& text) {
  return Trim(text) != "0";
}

bool LoadAutoReconnect() {
  return AutoReconnectFromText(ReadSettingsFile("Stream", "AutoReconnect", "1"));
}

}  // namespace vistrelon
