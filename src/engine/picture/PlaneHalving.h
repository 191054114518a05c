// Halving a picture plane by averaging each 2 x 2 block. A picture drawn at a quarter of its
// size or less is first brought near that size this way: the averages keep fine detail from
// flickering as a proper area filter does, and cost less than libswscale's general scaler,
// which is then left with a conversion at the small size.
#pragma once

#include <cstdint>

namespace vistrelon {

// dst receives width / 2 x height / 2 samples (both rounded down).
void HalvePlane(const std::uint8_t* src, int srcStride, int width, int height, std::uint8_t* dst,
                int dstStride);

}  // namespace vistrelon
