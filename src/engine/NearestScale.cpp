/*
 * Resizes an image by nearest neighbour for 3- or 4-byte pixels: each target pixel copies the
 * source pixel under its centre. The column mapping is cached between calls and rebuilt only when
 * the target width or the source width changes.
 */
#include "engine/picture/NearestScale.h"

#include <cstdint>
#include <cstring>

namespace vistrelon {

namespace {

// The source index under the centre of target index i.
int Under(int i, int from, int to) {
  // Scaling 4 to 2 maps index 0 to (1·4)/4 = 1 and index 1 to (3·4)/4 = 3. The 64-bit product
  // keeps large sizes from overflowing.
  return static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * from) / (2 * to));
}

}  // namespace

void NearestScale::Scale(const Image& from, Image& to, int width, int height) {
  to.Allocate(width, height, from.format);
  const int bytes = from.BytesPerPixel();
  if (static_cast<int>(columns_.size()) != width || columnsFrom_ != from.width) {
    columns_.resize(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) columns_[x] = Under(x, from.width, width);
    columnsFrom_ = from.width;
  }
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = from.Row(Under(y, from.height, height));
    std::uint8_t* out = to.Row(y);
    if (bytes == 4) {
      for (int x = 0; x < width; ++x)
        std::memcpy(out + 4 * x, in + 4 * static_cast<std::size_t>(columns_[x]), 4);
    } else {
      for (int x = 0; x < width; ++x)
        std::memcpy(out + 3 * x, in + 3 * static_cast<std::size_t>(columns_[x]), 3);
    }
  }
}

}  // namespace vistrelon
