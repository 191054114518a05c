// The limits of one camera connection: what a camera may do before the connection ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vistrelon {

struct StreamLimits {
  // Bytes received without a complete image before the connection ends (setting
  // "Stream"/"MaxFrameBytes").
  std::size_t maxFrameBytes = 16u << 20;
  // A picture declaring more pixels than this ends the connection ("picture too large: WxH")
  // before memory is taken for it (setting "Stream"/"MaxPicturePixels"); 5120 x 3840.
  std::uint64_t maxPicturePixels = 5120ull * 3840ull;
  // Longest time without data, or without a complete picture, before the connection ends.
  std::chrono::milliseconds silence{30000};
  // How long Disconnect waits for the reader.
  std::uint16_t terminateTimeout = 3000;
};

}  // namespace vistrelon
