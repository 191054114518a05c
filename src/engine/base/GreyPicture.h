// A picture's luma at a small size, the picture motion detection works on. Every camera gives
// it at about the same size whatever its own: the largest reduction by a power of two (1/2,
// 1/4, 1/8) that keeps it at least kGreyMinWidth wide, so that a 1080p camera's is 240 x 135
// whether it comes from a JPEG decoded at 1/8 DCT scale or from an H.264 frame's luma halved
// three times.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrelon {

inline constexpr int kGreyMinWidth = 240;

// A picture's luma, one byte per pixel, rows without padding.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height

  bool Empty() const { return width <= 0 || height <= 0; }
};

// How many times a picture of this width is halved for its grey picture (0 .. 3).
inline int GreyHalvings(int width) {
  int halvings = 0;
  while (halvings < 3 && width / 2 >= kGreyMinWidth) {
    width /= 2;
    ++halvings;
  }
  return halvings;
}

}  // namespace vistrelon
