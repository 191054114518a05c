/*
 * Encodes Gradient pictures to JPEG, decodes them back and checks size, row padding and the B,G,R
 * channel order, and that a failed decode leaves the decoder usable. SaveSnapshot is checked to
 * replace an existing file and to fail with a prefixed text when the folder does not exist.
 */
#include "engine/JpegCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

// Byte 0 of a pixel is blue and byte 2 red; x must stay below 256 for the cast, which holds for
// every width used here.
Image Gradient(int w, int h) {
  Image img;
  img.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x);  // blue grows to the right
      p[1] = 0;
      p[2] = static_cast<std::uint8_t>(255 - y);  // red fades downwards
    }
  return img;
}

TEST(JpegCodec, EncodeDecodeKeepsSizeAndColourOrder) {
  // 101 pixels make 303 bytes a row, so a stride that is a multiple of 4 must be at least 304.
  const Image src = Gradient(101, 77);  // odd width: rows need padding
  std::vector<std::uint8_t> jpeg;
  std::string error;
  ASSERT_TRUE(EncodeJpeg(src, 90, jpeg, error)) << error;
  JpegDecoder decoder;
  Image out;
  ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
  EXPECT_EQ(out.width, 101);
  EXPECT_EQ(out.height, 77);
  EXPECT_EQ(out.stride % 4, 0);
  // At x = 100, y = 0 blue is 100 and red 255; at y = 76 red is 255 - 76 = 179; 12 allows for JPEG
  // loss.
  const std::uint8_t* corner = out.Row(0) + 3 * 100;  // top right: blue 100, red 255
  EXPECT_NEAR(corner[0], 100, 12);
  EXPECT_NEAR(corner[2], 255, 12);
  const std::uint8_t* bottom = out.Row(76);  // bottom left: blue 0, red 179
  EXPECT_NEAR(bottom[0], 0, 12);
  EXPECT_NEAR(bottom[2], 179, 12);
}

TEST(JpegCodec, BadDataFailsAndTheDecoderStaysUsable) {
  JpegDecoder decoder;
  Image out;
  std::string error;
  // Bytes the decoder must reject.
  const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0xFF, 0xD9};
  EXPECT_FALSE(decoder.Decode(junk, sizeof junk, out, error));
  EXPECT_FALSE(error.empty());
  std::vector<std::uint8_t> jpeg;
  ASSERT_TRUE(EncodeJpeg(Gradient(16, 16), 90, jpeg, error));
  ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
  EXPECT_EQ(out.width, 16);
}

TEST(SaveSnapshot, WritesAndReplacesTheFile) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "cap101-SnapShot.jpg";
  std::string error;
  ASSERT_TRUE(SaveSnapshot(Gradient(40, 30), file, error)) << error;
  ASSERT_TRUE(SaveSnapshot(Gradient(64, 48), file, error)) << error;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  Image out;
  JpegDecoder decoder;
  ASSERT_TRUE(decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out,
                             error));
  EXPECT_EQ(out.width, 64);
  // One file in the folder: replacing left no second or temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  EXPECT_FALSE(SaveSnapshot(Gradient(4, 4), dir.Path() + "no/such/folder/x.jpg", error));
  // rfind from position 0 returns 0 only when the text starts with the prefix.
  EXPECT_EQ(error.rfind("SaveSnapshot exception: ", 0), 0u);
}

}  // namespace
}  // namespace vistrelon
