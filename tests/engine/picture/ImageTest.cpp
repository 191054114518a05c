/*
 * Checks that an Image takes its pixel format at each Allocate call, that the format sets bytes
 * per pixel and row size, and that allocating without a format, or clearing, returns to 24-bit.
 */
#include "engine/base/Image.h"

#include <gtest/gtest.h>

namespace vistrelon {
namespace {

TEST(Image, TheFormatIsChosenAtEachAllocationAndSetsTheRowSize) {
  struct Case {
    int width;
    PixelFormat format;
    // 24-bit rows are padded to a multiple of 4 bytes: width 101 gives 303 bytes, so stride 304;
    // 32-bit rows need no padding.
    int bytesPerPixel, stride;
  } cases[] = {
      {1, PixelFormat::kBgr24, 3, 4},      {101, PixelFormat::kBgr24, 3, 304},
      {640, PixelFormat::kBgr24, 3, 1920}, {1, PixelFormat::kBgrx32, 4, 4},
      {101, PixelFormat::kBgrx32, 4, 404}, {640, PixelFormat::kBgrx32, 4, 2560},
  };
  for (const auto& c : cases) {
    Image img;
    img.Allocate(c.width, 3, c.format);
    EXPECT_EQ(img.format, c.format) << c.width;
    EXPECT_EQ(img.BytesPerPixel(), c.bytesPerPixel) << c.width;
    EXPECT_EQ(img.stride, c.stride) << c.width;
    EXPECT_EQ(Image::StrideFor(c.width, c.format), c.stride) << c.width;
    // Three rows were allocated, so the buffer is exactly three strides.
    EXPECT_EQ(img.pixels.size(), 3u * c.stride) << c.width;
  }
}

TEST(Image, TwentyFourBitIsTheDefault) {
  Image img;
  EXPECT_EQ(img.format, PixelFormat::kBgr24);
  img.Allocate(10, 10, PixelFormat::kBgrx32);
  img.Allocate(10, 10);  // whoever allocates without a word gets what it always got
  EXPECT_EQ(img.format, PixelFormat::kBgr24);
  // 10 pixels of 3 bytes make 30, padded to 32.
  EXPECT_EQ(img.stride, 32);
  img.Allocate(10, 10, PixelFormat::kBgrx32);
  img.Clear();
  EXPECT_EQ(img.format, PixelFormat::kBgr24);
  EXPECT_TRUE(img.Empty());
}

}  // namespace
}  // namespace vistrelon
