/*
 * Sizes the pixel buffer to stride × height bytes, and on Clear empties it and releases its
 * memory.
 */
#include "engine/Image.h"

namespace vistrelon {

void Image::Allocate(int w, int h) {
  width = w;
  height = h;
  stride = StrideFor(w);
  pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
}

void Image::Clear() {
  width = height = stride = 0;
  pixels.clear();
  pixels.shrink_to_fit();
}

}  // namespace vistrelon
