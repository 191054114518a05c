/*
 * Reduces a luma plane, or a colour picture first turned to luma, to a small packed grey picture
 * by repeated 2 x 2 halving. FromImage fills luma_ and hands it to FromLuma, which alternates
 * between the two half_ buffers and writes the last halving straight into grey.
 */
#include "engine/picture/GreyReducer.h"

#include <cstring>

#include "engine/picture/PlaneHalving.h"

namespace vistrelon {

void GreyReducer::FromLuma(const std::uint8_t* plane, int stride, int width, int height,
                           GreyPicture& grey) {
  if (!plane || width <= 0 || height <= 0) {
    grey.width = grey.height = 0;
    grey.pixels.clear();
    return;
  }
  int halvings = GreyHalvings(width);
  // Each halving needs two rows; a picture of one row stays as it is.
  while (halvings > 0 && (height >> halvings) < 1) --halvings;
  const std::uint8_t* src = plane;
  int srcStride = stride;
  int w = width;
  int h = height;
  for (int i = 0; i < halvings; ++i) {
    const int hw = w / 2;
    const int hh = h / 2;
    // Earlier halvings alternate between the two buffers, so none reads the buffer it writes; the
    // last writes grey.pixels, with rows hw bytes apart.
    std::vector<std::uint8_t>& dst = i + 1 == halvings ? grey.pixels : half_[i % 2];
    dst.resize(static_cast<std::size_t>(hw) * hh);
    HalvePlane(src, srcStride, w, h, dst.data(), hw);
    src = dst.data();
    srcStride = hw;
    w = hw;
    h = hh;
  }
  // Without halving the rows are copied packed, leaving out any padding of the stride.
  if (halvings == 0) {
    grey.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(grey.pixels.data() + static_cast<std::size_t>(y) * w,
                  plane + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(w));
  }
  grey.width = w;
  grey.height = h;
}

void GreyReducer::FromImage(const Image& picture, GreyPicture& grey) {
  // A picture whose buffer is shorter than stride x height gives an empty grey picture, as an
  // empty one does.
  if (picture.Empty() || picture.pixels.size() < static_cast<std::size_t>(picture.stride) *
                                                     static_cast<std::size_t>(picture.height)) {
    grey.width = grey.height = 0;
    grey.pixels.clear();
    return;
  }
  const int w = picture.width;
  const int h = picture.height;
  const int step = picture.BytesPerPixel();
  luma_.resize(static_cast<std::size_t>(w) * h);
  // The weights sum to 256 and the 128 rounds, so white stays white: (256 x 255 + 128) >> 8 = 255.
  // Bytes 0, 1 and 2 of each pixel are read as blue, green and red.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* __restrict p = picture.Row(y);
    std::uint8_t* __restrict d = luma_.data() + static_cast<std::size_t>(y) * w;
    // Y = 0.114 B + 0.587 G + 0.299 R in 1/256 steps.
    for (int x = 0; x < w; ++x, p += step)
      d[x] = static_cast<std::uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2] + 128) >> 8);
  }
  // Halving reads luma_ and writes the halves and grey, never luma_ itself.
  FromLuma(luma_.data(), w, w, h, grey);
}

}  // namespace vistrelon
