/*
 * Halves an 8-bit plane in both directions by averaging each 2×2 block.
 */
#include "engine/picture/PlaneHalving.h"

namespace vistrelon {

void HalvePlane(const std::uint8_t* src, int srcStride, int width, int height, std::uint8_t* dst,
                int dstStride) {
  const int w = width / 2;
  for (int y = 0; y < height / 2; ++y) {
    const std::uint8_t* __restrict a = src + static_cast<long>(2 * y) * srcStride;
    const std::uint8_t* __restrict b = a + srcStride;
    std::uint8_t* __restrict d = dst + static_cast<long>(y) * dstStride;
    // Adding 2 before the shift rounds to nearest: 1+2+2+2 = 7 becomes 9 >> 2 = 2. An odd last row
    // or column is dropped.
    for (int x = 0; x < w; ++x)
      d[x] =
          static_cast<std::uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
  }
}

}  // namespace vistrelon
