/*
 * Sizes and empties a picture's pixel memory.
 */
#include "engine/base/Image.h"

namespace vistrelon {

void Image::Allocate(int w, int h, PixelFormat f) {
  width = w;
  height = h;
  format = f;
  // Rows round up to 4 bytes: width 5 at 24-bit takes 15, stored as 16.
  stride = StrideFor(w, f);
  pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
}

void Image::Clear() {
  width = height = stride = 0;
  format = PixelFormat::kBgr24;
  pixels.clear();
  pixels.shrink_to_fit();
}

}  // namespace vistrelon
