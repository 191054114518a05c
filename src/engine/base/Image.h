// A decoded picture: rows top-down, each row padded to a multiple of 4 bytes. The window layer
// paints it through a QImage over the same memory.
//
// Pixels are 24-bit B, G, R by default (the order of a device-independent bitmap, so capture
// can write rows without converting). A picture that is only shown may be 32-bit B, G, R, X
// instead: the byte order of a little-endian 0xffRRGGBB word, which a painter draws with a
// plain copy. Whoever allocates a picture chooses its format explicitly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrelon {

enum class PixelFormat {
  kBgr24,   // B, G, R
  kBgrx32,  // B, G, R, 255
};

inline constexpr int BytesPerPixel(PixelFormat format) {
  return format == PixelFormat::kBgrx32 ? 4 : 3;
}

struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  PixelFormat format = PixelFormat::kBgr24;
  std::vector<std::uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  // Sets the size and the pixel format; keeps the memory when it is large enough.
  void Allocate(int w, int h, PixelFormat f = PixelFormat::kBgr24);
  void Clear();
  int BytesPerPixel() const { return vistrelon::BytesPerPixel(format); }
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * stride;
  }
  static int StrideFor(int w, PixelFormat f = PixelFormat::kBgr24) {
    return (w * vistrelon::BytesPerPixel(f) + 3) & ~3;
  }
};

}  // namespace vistrelon
