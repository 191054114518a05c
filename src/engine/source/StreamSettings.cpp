/*
 * Turns the trimmed Stream-section texts into the stream limits and the reconnection switch, each
 * limit bounded and falling back to the StreamLimits default.
 */
#include "engine/source/StreamSettings.h"

#include "services/Utilities.h"

namespace vistrelon {

std::size_t MaxFrameBytesFromText(const std::string& text) {
  // The fallback is StreamLimits' own value, so a rejected setting leaves the same limit an
  // untouched StreamLimits has.
  return static_cast<std::size_t>(DecimalInRange(Trim(text), 12, kMinMaxFrameBytes,
                                                 kMaxMaxFrameBytes, StreamLimits{}.maxFrameBytes));
}

std::uint64_t MaxPicturePixelsFromText(const std::string& text) {
  return DecimalInRange(Trim(text), 12, 1, 65500ull * 65500ull, StreamLimits{}.maxPicturePixels);
}

bool AutoReconnectFromText(const std::string& text) {
  return Trim(text) != "0";
}

}  // namespace vistrelon
