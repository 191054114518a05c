/*
 * Checks JpegCutter, which takes a byte stream in arbitrary chunks through Append and hands out
 * each complete JPEG through Next. Helpers build real JPEGs with EncodeJpeg and wrap them in
 * multipart parts, EXIF thumbnails, junk or restart markers. The expected result is always the
 * exact image bytes, whatever the block boundaries. A pending-byte limit, seen through Overflow
 * and Pending, caps how much can build up without a complete image.
 */
#include "engine/codec/JpegCutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/codec/JpegCodec.h"

namespace vistrelon {
namespace {

using Bytes = std::string;

Bytes MakeJpeg(int w, int h, int seed) {
  Image img;
  img.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < img.stride; ++x) img.Row(y)[x] = static_cast<std::uint8_t>(x * seed + y);
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(EncodeJpeg(img, 75, out, error)) << error;
  return Bytes(out.begin(), out.end());
}

// APP1 "Exif" segment carrying a complete JPEG thumbnail, placed right after the start marker.
Bytes WithThumbnail(const Bytes& jpeg, const Bytes& thumbnail) {
  const Bytes payload = Bytes("Exif\0\0", 6) + Bytes("II*\0\x08\0\0\0", 8) + thumbnail;
  // The segment length counts its own two bytes and the payload, but not the marker: 6 + 8 +
  // thumbnail size + 2.
  const std::size_t len = payload.size() + 2;
  Bytes seg = "\xFF\xE1";
  seg += static_cast<char>(len >> 8);
  seg += static_cast<char>(len & 0xFF);
  // The segment goes straight after the image's two-byte start marker, so the thumbnail's markers
  // lie inside the outer image.
  return jpeg.substr(0, 2) + seg + payload + jpeg.substr(2);
}

std::vector<Bytes> CutAll(const Bytes& stream, std::size_t block, JpegCutter& cutter) {
  std::vector<Bytes> images;
  for (std::size_t off = 0; off < stream.size(); off += block) {
    const std::size_t n = std::min(block, stream.size() - off);
    cutter.Append(reinterpret_cast<const std::uint8_t*>(stream.data() + off), n);
    std::span<const std::uint8_t> image;
    // One block can complete several images, so Next is drained after each Append, and each image
    // is copied out as soon as it is given.
    while (cutter.Next(image))
      images.emplace_back(reinterpret_cast<const char*>(image.data()), image.size());
  }
  return images;
}

std::vector<Bytes> CutAll(const Bytes& stream, std::size_t block = 1024) {
  JpegCutter cutter;
  return CutAll(stream, block, cutter);
}

// The multipart header and the trailing CRLF are not part of the expected images, so the cutter
// must find each image by its own markers.
Bytes Part(const Bytes& jpeg) {
  return "--boundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
         std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n";
}

TEST(JpegCutter, CutsWhatTheStreamCarries) {
  const Bytes a = MakeJpeg(64, 48, 3), b = MakeJpeg(32, 32, 7);
  const Bytes thumb = MakeJpeg(16, 16, 5);
  const Bytes withExif = WithThumbnail(a, thumb);
  // Restart markers and fill bytes in the entropy-coded data must not end the image.
  Bytes withRestart = a;
  // Inserts before the final two bytes, the end marker.
  const auto eoi = withRestart.size() - 2;
  withRestart.insert(eoi, Bytes("\xFF\xD3\xFF\xFF", 4));
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> expected;
  } cases[] = {
      {"single image", a, {a}},
      {"multipart parts", Part(a) + Part(b) + Part(a), {a, b, a}},
      {"junk and a stray end marker before the image", Bytes("xx\xFF\xD9yy\xFF") + a, {a}},
      {"embedded EXIF thumbnail stays inside its image", Part(withExif) + Part(b), {withExif, b}},
      {"restart marker and fill bytes", withRestart + b, {withRestart, b}},
      {"truncated image gives nothing", a.substr(0, a.size() / 2), {}},
      {"a broken image is skipped", Bytes("\xFF\xD8\x12\x34junk", 8) + b, {b}},
      {"an image restarting inside another", a.substr(0, 40) + b, {b}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutAll(c.stream), c.expected) << c.name;
  }
}

// Splits a three-part stream at every byte position into two Appends, then cuts it in fixed
// blocks; the images must be the same each time.
TEST(JpegCutter, EveryBlockBoundaryGivesTheSameImages) {
  const Bytes a = WithThumbnail(MakeJpeg(48, 40, 9), MakeJpeg(16, 16, 2));
  const Bytes b = MakeJpeg(24, 24, 4);
  const Bytes stream = Part(a) + Part(b) + Part(a);
  const std::vector<Bytes> expected = {a, b, a};
  for (std::size_t split = 1; split < stream.size(); ++split) {
    JpegCutter cutter;
    std::vector<Bytes> images;
    std::span<const std::uint8_t> image;
    cutter.Append(reinterpret_cast<const std::uint8_t*>(stream.data()), split);
    while (cutter.Next(image))
      images.emplace_back(reinterpret_cast<const char*>(image.data()), image.size());
    cutter.Append(reinterpret_cast<const std::uint8_t*>(stream.data() + split),
                  stream.size() - split);
    while (cutter.Next(image))
      images.emplace_back(reinterpret_cast<const char*>(image.data()), image.size());
    ASSERT_EQ(images, expected) << "split at " << split;
  }
  for (std::size_t block : {1u, 2u, 3u, 7u, 1024u}) EXPECT_EQ(CutAll(stream, block), expected);
}

// With a limit of 4096, four blocks of 1000 bytes of garbage do not overflow, but 96 more reach
// exactly 4096 and do. Reaching the limit counts as overflow.
TEST(JpegCutter, PendingBytesReachTheLimitWithoutAnImage) {
  JpegCutter cutter(4096);
  const Bytes garbage(1000, 'g');
  std::span<const std::uint8_t> image;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(cutter.Overflow());
    cutter.Append(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size());
    EXPECT_FALSE(cutter.Next(image));
  }
  EXPECT_FALSE(cutter.Overflow());
  cutter.Append(reinterpret_cast<const std::uint8_t*>(garbage.data()), 96);
  EXPECT_TRUE(cutter.Overflow());

  // A cut clears the count: only bytes since the last image accumulate.
  JpegCutter flowing(4096);
  const Bytes jpeg = MakeJpeg(64, 64, 11);
  ASSERT_LT(jpeg.size(), 4096u);
  EXPECT_EQ(CutAll(Part(jpeg) + Part(jpeg) + Part(jpeg), 1024, flowing).size(), 3u);
  // After the third image only its trailing CRLF is pending, far below 100 bytes.
  EXPECT_LT(flowing.Pending(), 100u);
}

}  // namespace
}  // namespace vistrelon
