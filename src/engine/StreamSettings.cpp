#include "engine/StreamSettings.h"

#include "services/RegIni.h"
#include "services/SettingsStore.h"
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
  std::string error, value;
  // A private accessor: the shared one keeps the section its window last used.
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  if (Reg_GetKeyValue(settings, "", "Stream", "", error, value, "MaxFrameBytes"))
    limits.maxFrameBytes = MaxFrameBytesFromText(value);
  if (Reg_GetKeyValue(settings, "", "Stream", "", error, value, "MaxPicturePixels"))
    limits.maxPicturePixels = MaxPicturePixelsFromText(value);
  return limits;
}

bool AutoReconnectFromText(const std::string& text) {
  return Trim(text) != "0";
}

bool LoadAutoReconnect() {
  std::string error, value;
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  if (!Reg_GetKeyValue(settings, "", "Stream", "1", error, value, "AutoReconnect")) return true;
  return AutoReconnectFromText(value);
}

}  // namespace vistrelon
