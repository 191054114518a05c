// A decoded picture: 24-bit pixels in B, G, R byte order (the order of a device-independent
// bitmap, so capture can write rows without converting), rows top-down, each row padded to a
// multiple of 4 bytes. The window layer paints it through a QImage over the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrelon {

struct Image {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  std::vector<std::uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  // Sets the size; keeps the memory when it is large enough.
  void Allocate(int w, int h);
  void Clear();
  std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * stride;
  }
  static int StrideFor(int w) { return (w * 3 + 3) & ~3; }
};

}  // namespace vistrelon
