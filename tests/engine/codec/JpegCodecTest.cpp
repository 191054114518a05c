/*
 * Checks JPEG encoding and decoding: EncodeJpeg output read back by JpegDecoder, the reduced scale
 * ChooseJpegScale picks, and the decoder's wanted size, pixel format and declared-pixel limit,
 * CMYK, YCCK and grey input, and SaveSnapshot. Helpers here encode and decode with libjpeg
 * directly. That gives a byte-exact reference for full-size decoding and files EncodeJpeg never
 * writes. Scales are numerators over 8, so 8 means full size and 1 means one eighth. A JpegDecoder
 * is reused across calls, and several tests check that it still decodes after a failed picture or
 * a change of wanted size.
 */
#include "engine/codec/JpegCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <jpeglib.h>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

// Builds a 24-bit picture whose colour is known at every pixel, so a decoded pixel can be checked
// against it. Because of the cast, x values past 255 would wrap.
Image Gradient(int w, int h) {
  Image img;
  img.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row(y) points at the start of row y, so the stride padding after the 3 * w bytes is never
      // written.
      std::uint8_t* p = img.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x);  // blue grows to the right
      p[1] = 0;
      p[2] = static_cast<std::uint8_t>(255 - y);  // red fades downwards
    }
  return img;
}

TEST(JpegCodec, EncodeDecodeKeepsSizeAndColourOrder) {
  // 101 pixels of 3 bytes make 303 bytes, so the stride check below expects 304, the next multiple
  // of 4.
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
  const std::uint8_t* corner = out.Row(0) + 3 * 100;  // top right: blue 100, red 255
  // The tolerance of 12 allows for quality-90 loss on a gradient.
  EXPECT_NEAR(corner[0], 100, 12);
  EXPECT_NEAR(corner[2], 255, 12);
  const std::uint8_t* bottom = out.Row(76);  // bottom left: blue 0, red 179
  EXPECT_NEAR(bottom[0], 0, 12);
  EXPECT_NEAR(bottom[2], 179, 12);
}

// A failing Decode must leave the same decoder able to decode the next good picture.
TEST(JpegCodec, BadDataFailsAndTheDecoderStaysUsable) {
  JpegDecoder decoder;
  Image out;
  std::string error;
  // These few bytes are not a decodable picture, so Decode must fail and fill in an error message.
  const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x01, 0xFF, 0xD9};
  EXPECT_FALSE(decoder.Decode(junk, sizeof junk, out, error));
  EXPECT_FALSE(error.empty());
  std::vector<std::uint8_t> jpeg;
  ASSERT_TRUE(EncodeJpeg(Gradient(16, 16), 90, jpeg, error));
  ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
  EXPECT_EQ(out.width, 16);
}

// Encodes with libjpeg itself, for what the engine never writes: four-channel pictures,
// progressive and grey ones. pixel(x, y, out) fills the input samples of one pixel.
struct LibjpegOptions {
  int components = 3;                  // input samples per pixel
  J_COLOR_SPACE input = JCS_RGB;       // their colour space
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // colour space in the file, when not the default
  // It is only applied when stored is CMYK or YCCK.
  bool adobeMarker = true;             // for CMYK and YCCK files
  bool progressive = false;
  // It is passed to jpeg_set_quality with baseline forced, which keeps quantisation values within
  // 255.
  int quality = 95;
};

// Uses libjpeg's standard error manager, which ends the process on a fatal error, so a bad option
// stops the test run instead of returning.
std::vector<std::uint8_t> EncodeWithLibjpeg(
    int w, int h, const LibjpegOptions& o,
    const std::function<void(int, int, std::uint8_t*)>& pixel) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows the buffer itself, so it is released with std::free after
  // the bytes are copied out.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = o.components;
  info.in_color_space = o.input;
  // jpeg_set_defaults chooses its settings from in_color_space, so it comes after that is set;
  // jpeg_set_colorspace afterwards overrides the stored colour space.
  jpeg_set_defaults(&info);
  if (o.stored != JCS_UNKNOWN) jpeg_set_colorspace(&info, o.stored);
  // jpeg_set_colorspace turns the Adobe marker on for CMYK and YCCK, so this assignment must
  // follow it for a file without the marker to be written.
  if (o.stored == JCS_CMYK || o.stored == JCS_YCCK) info.write_Adobe_marker = o.adobeMarker;
  jpeg_set_quality(&info, o.quality, TRUE);
  // The progression script depends on the component count, so it is built after the colour space
  // is final.
  if (o.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // One row buffer is reused for every scanline, with each pixel's samples at x * components.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * o.components);
  // next_scanline goes up by one on each write call, and it is also the y handed to pixel.
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < w; ++x)
      pixel(x, static_cast<int>(info.next_scanline), row.data() + x * o.components);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // size is only final after jpeg_finish_compress, so the copy comes after it.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// Decodes with libjpeg directly as the engine always has: full size, accurate DCT, B, G, R.
Image DecodeWithLibjpeg(const std::vector<std::uint8_t>& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  // JCS_EXT_BGR makes libjpeg write B, G, R bytes, the layout of kBgr24. JDCT_ISLOW fixes the DCT
  // so the comparison can be byte-exact.
  info.out_color_space = JCS_EXT_BGR;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  Image img;
  // Allocating through Image gives the same stride padding the decoder under test uses, which the
  // stride comparison relies on.
  img.Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  while (info.output_scanline < info.output_height) {
    // libjpeg writes 3 * width bytes into each row and leaves the padding as Allocate made it.
    JSAMPROW row = img.Row(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return img;
}

// A smooth picture whose colour at any point is known: blue across, red down, green fixed.
std::uint8_t BlueAt(double x, int w) {
  // Maps a position in [0, w] to [0, 255], rounded. For example w = 640 and x = 320.5 give 127.7,
  // which rounds to 128.
  return static_cast<std::uint8_t>(std::lround(x * 255 / w));
}
std::uint8_t RedAt(double y, int h) {
  return static_cast<std::uint8_t>(std::lround(y * 255 / h));
}

// Samples at pixel centres (x + 0.5), so a pixel of a reduced decode can be checked against the
// colour at the centre of the source area it covers. The BGR input makes p[0] blue.
std::vector<std::uint8_t> SmoothJpeg(int w, int h) {
  LibjpegOptions o;
  o.input = JCS_EXT_BGR;
  return EncodeWithLibjpeg(w, h, o, [&](int x, int y, std::uint8_t* p) {
    p[0] = BlueAt(x + 0.5, w);
    p[1] = 100;
    p[2] = RedAt(y + 0.5, h);
  });
}

// The expected rule is the smallest of 1, 2, 4 or 8 whose rounded-up picture size covers the
// wanted size in both directions, with 8 when either wanted side is 0 or less or the picture has
// no size. For 1920 x 1080 and a wanted 426 x 333: 2/8 gives 480 x 270, whose height is too low;
// 4/8 gives 960 x 540, so the scale is 4.
TEST(ChooseJpegScale, PicksTheSmallestScaleThatCoversTheShownArea) {
  struct Case {
    const char* what;
    int pictureW, pictureH, wantW, wantH;
    int scale;
  } cases[] = {
      // A 1920 x 1080 camera in the viewer's layouts on a 1280 x 1024 screen, stretched.
      {"4 x 4 tile", 1920, 1080, 320, 250, 2},
      {"3 x 3 tile: 3/8 would do, 1/2 is faster", 1920, 1080, 426, 333, 4},
      {"2 x 2 tile", 1920, 1080, 640, 500, 4},
      {"1 x 1 tile", 1920, 1080, 1280, 1000, 8},
      {"tile maximised", 1920, 1080, 1280, 990, 8},
      {"editor preview", 1920, 1080, 260, 162, 2},
      {"2 x 2 tile of a 1280 x 720 camera", 1280, 720, 640, 360, 4},
      {"7/8 would do, full size is faster", 1920, 1080, 1600, 900, 8},
      // Not stretched: the picture is shown 1:1, so the owner wants full size.
      {"4 x 4 tile, not stretched", 1920, 1080, 0, 0, 8},
      {"hidden tile", 1920, 1080, 0, 250, 8},
      {"nonsense size", 1920, 1080, -5, 250, 8},
      // Exactly at a scale's edge, and one pixel beyond it.
      {"exactly 1/8", 1920, 1080, 240, 135, 1},
      {"a pixel wider than 1/8", 1920, 1080, 241, 135, 2},
      {"a pixel higher than 1/8", 1920, 1080, 240, 136, 2},
      {"tiny", 1920, 1080, 16, 9, 1},
      {"the picture's own size", 1920, 1080, 1920, 1080, 8},
      {"larger than the picture", 1920, 1080, 2560, 1440, 8},
      // Odd sizes round up, as libjpeg does: 1/8 of 1921 x 1081 is 241 x 136.
      {"odd picture, 1/8", 1921, 1081, 241, 136, 1},
      {"the aspect ratio is not kept", 1920, 1080, 100, 1000, 8},
      {"wide tile of a tall picture: 5/8 would do", 480, 1920, 300, 240, 8},
      {"640 x 480 in a 4 x 4 tile", 640, 480, 320, 250, 8},
      {"640 x 480 at half size", 640, 480, 320, 240, 4},
      {"a picture smaller than its tile", 160, 120, 320, 250, 8},
      {"no picture size", 0, 0, 320, 250, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseJpegScale(c.pictureW, c.pictureH, c.wantW, c.wantH), c.scale) << c.what;
}

// With no wanted size, or 0 x 0, the output must equal libjpeg's full-size BGR decode byte for
// byte, stride padding included; 203 * 3 = 609 bytes need padding.
TEST(JpegDecoder, WithoutAWantedSizeDecodesExactlyAsLibjpegDoesAtFullSize) {
  const auto jpeg = SmoothJpeg(203, 101);
  const Image reference = DecodeWithLibjpeg(jpeg);
  JpegDecoder decoder;
  Image out;
  std::string error;
  ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
  EXPECT_EQ(out.format, PixelFormat::kBgr24);
  EXPECT_EQ(out.width, 203);
  EXPECT_EQ(out.height, 101);
  EXPECT_EQ(out.stride, reference.stride);
  EXPECT_EQ(out.pixels, reference.pixels);
  decoder.SetWantedSize(0, 0);  // the owner's "full size"
  ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
  EXPECT_EQ(out.pixels, reference.pixels);
}

// A 640 x 480 picture decodes to 80 x 60, 160 x 120, 320 x 240 or 640 x 480. A wanted size one
// pixel past a scale, such as 81 x 60, moves to the next size up, 160 x 120.
TEST(JpegDecoder, AWantedSizeDecodesAtTheChosenScale) {
  const int w = 640, h = 480;
  const auto jpeg = SmoothJpeg(w, h);
  struct Case {
    int wantW, wantH;
    int outW, outH;
  } cases[] = {
      {80, 60, 80, 60},      {81, 60, 160, 120},   {160, 120, 160, 120}, {161, 100, 320, 240},
      {320, 240, 320, 240},  {320, 241, 640, 480}, {321, 240, 640, 480}, {640, 480, 640, 480},
      {1000, 900, 640, 480}, {0, 0, 640, 480},
  };
  JpegDecoder decoder;  // one decoder for every size, as a camera whose tile is resized
  for (const auto& c : cases) {
    decoder.SetWantedSize(c.wantW, c.wantH);
    Image out;
    std::string error;
    ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
    ASSERT_EQ(out.width, c.outW) << c.wantW << " x " << c.wantH;
    ASSERT_EQ(out.height, c.outH) << c.wantW << " x " << c.wantH;
    // Each decoded pixel shows the part of the picture it stands for.
    const double step = static_cast<double>(w) / out.width;
    // Samples about a 7 x 9 grid. The smallest output, 80 x 60, still gives non-zero steps of 8
    // and 8.
    for (int y = 0; y < out.height; y += out.height / 7)
      for (int x = 0; x < out.width; x += out.width / 9) {
        const std::uint8_t* p = out.Row(y) + 3 * x;
        EXPECT_NEAR(p[0], BlueAt((x + 0.5) * step, w), 6) << x << "," << y << " of " << out.width;
        EXPECT_NEAR(p[1], 100, 6);
        EXPECT_NEAR(p[2], RedAt((y + 0.5) * step, h), 6) << x << "," << y << " of " << out.width;
      }
  }
}

TEST(JpegDecoder, ThirtyTwoBitPicturesHoldTheSameColoursAsTwentyFourBitOnes) {
  const auto jpeg = SmoothJpeg(203, 101);
  for (int want : {0, 60}) {
    JpegDecoder decoder24, decoder32;
    decoder24.SetWantedSize(want, want);
    decoder32.SetWantedSize(want, want);
    decoder32.SetPixelFormat(PixelFormat::kBgrx32);
    Image bgr, bgrx;
    std::string error;
    ASSERT_TRUE(decoder24.Decode(jpeg.data(), jpeg.size(), bgr, error)) << error;
    ASSERT_TRUE(decoder32.Decode(jpeg.data(), jpeg.size(), bgrx, error)) << error;
    EXPECT_EQ(bgrx.format, PixelFormat::kBgrx32);
    ASSERT_EQ(bgrx.width, bgr.width);
    ASSERT_EQ(bgrx.height, bgr.height);
    // Four bytes per pixel is already a multiple of 4, so 32-bit rows are not padded.
    EXPECT_EQ(bgrx.stride, 4 * bgrx.width);
    int differences = 0;
    for (int y = 0; y < bgr.height; ++y)
      for (int x = 0; x < bgr.width; ++x) {
        const std::uint8_t* a = bgr.Row(y) + 3 * x;
        const std::uint8_t* b = bgrx.Row(y) + 4 * x;
        // Counts a pixel once if any colour byte differs from the 24-bit decode or its fourth byte
        // is not 255.
        differences += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || b[3] != 255;
      }
    EXPECT_EQ(differences, 0) << "wanted " << want;
  }
}

// A JPEG whose frame header declares width x height, over the data of a 16 x 16 picture.
std::vector<std::uint8_t> DeclaringSize(std::vector<std::uint8_t> jpeg, int width, int height) {
  // Walks the segments after the two-byte start marker: each is 0xFF, a marker byte and a
  // big-endian length that counts itself. In a frame header, height sits at offsets 5 and 6 and
  // width at 7 and 8. The i + 9 bound keeps every byte read within the buffer, and a byte that is
  // not 0xFF ends the walk.
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    const std::uint8_t marker = jpeg[i + 1];
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return jpeg;
    }
    // The length leaves out the two marker bytes, so they are added.
    i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// Fewer than 2000 bytes that declare 65500 x 65500, about 4.29 billion pixels, must be refused
// from the header alone. out must stay empty with no capacity, and the decoder must then decode
// the real 16 x 16 picture.
TEST(JpegDecoder, APictureDeclaringAHugeSizeFailsBeforeMemoryIsTaken) {
  for (bool progressive : {false, true}) {
    LibjpegOptions o;
    o.progressive = progressive;
    const auto small = EncodeWithLibjpeg(16, 16, o, [](int x, int y, std::uint8_t* p) {
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(x * 16 + y);
    });
    const auto hostile = DeclaringSize(small, 65500, 65500);
    ASSERT_LT(hostile.size(), 2000u);
    JpegDecoder decoder;  // the default limit: 5120 x 3840
    // 5120 * 3840 = 19660800, the limit the error message quotes.
    EXPECT_EQ(decoder.MaxPicturePixels(), 5120ull * 3840ull);
    Image out;
    std::string error;
    EXPECT_FALSE(decoder.Decode(hostile.data(), hostile.size(), out, error));
    EXPECT_EQ(error, "The picture declares 65500 x 65500 pixels, more than the limit of 19660800.");
    EXPECT_TRUE(out.Empty());
    // out is freshly made, so zero capacity shows that Decode never allocated pixel storage for
    // the refused picture.
    EXPECT_EQ(out.pixels.capacity(), 0u) << "no memory was taken for the picture";
    // The decoder goes on with the next picture.
    ASSERT_TRUE(decoder.Decode(small.data(), small.size(), out, error)) << error;
    EXPECT_EQ(out.width, 16);
  }
}

// The limit is inclusive and applies to the header's 64 x 48 = 3072 pixels. A wanted 8 x 6, which
// would decode only 48 pixels, still fails at a limit of 3071.
TEST(JpegDecoder, TheLimitCountsTheDeclaredPixelsNotTheDecodedOnes) {
  const auto jpeg = SmoothJpeg(64, 48);
  struct Case {
    std::uint64_t limit;
    int wantW, wantH;
    bool decodes;
  } cases[] = {
      {64 * 48, 0, 0, true},
      {64 * 48 - 1, 0, 0, false},
      {64 * 48 - 1, 8, 6, false},  // a small wanted size does not get past the limit
      {1, 0, 0, false},
  };
  for (const auto& c : cases) {
    JpegDecoder decoder(c.limit);
    decoder.SetWantedSize(c.wantW, c.wantH);
    Image out;
    std::string error;
    EXPECT_EQ(decoder.Decode(jpeg.data(), jpeg.size(), out, error), c.decodes) << c.limit;
    EXPECT_EQ(out.Empty(), !c.decodes) << c.limit;
  }
  JpegDecoder decoder;
  decoder.SetMaxPicturePixels(100);
  Image out;
  std::string error;
  EXPECT_FALSE(decoder.Decode(jpeg.data(), jpeg.size(), out, error));
  EXPECT_EQ(error, "The picture declares 64 x 48 pixels, more than the limit of 100.");
}

struct Rgb {
  std::uint8_t r, g, b;
};
// Colours a camera or a snapshot server might send, each a 16 x 16 block.
const Rgb kBands[] = {{220, 30, 40},   {30, 200, 60}, {20, 40, 210},  {128, 128, 128},
                      {255, 255, 255}, {0, 0, 0},     {240, 220, 30}, {90, 50, 20}};

// Each case writes the eight colour bands as four-channel ink samples; the decoder must return the
// original RGB at both full and half size, in both pixel formats.
TEST(JpegDecoder, CmykAndYcckPicturesDecodeToTheirColours) {
  struct Case {
    const char* what;
    J_COLOR_SPACE stored;
    bool adobeMarker;  // with the marker the inks are stored inverted, as Photoshop does
  } cases[] = {
      {"CMYK with an Adobe marker", JCS_CMYK, true},
      {"YCCK with an Adobe marker", JCS_YCCK, true},
      {"CMYK without an Adobe marker", JCS_CMYK, false},
  };
  const int bands = static_cast<int>(std::size(kBands));
  for (const auto& c : cases) {
    LibjpegOptions o;
    o.components = 4;
    o.input = JCS_CMYK;
    o.stored = c.stored;
    o.adobeMarker = c.adobeMarker;
    // The picture is 8 bands of 16 pixels, 128 x 32; the band is chosen by x alone.
    const auto jpeg = EncodeWithLibjpeg(16 * bands, 32, o, [&](int x, int, std::uint8_t* p) {
      const Rgb& rgb = kBands[x / 16];
      // Inverted inks: K' is the brightest channel, C' M' Y' the channels relative to it.
      const int k = std::max({rgb.r, rgb.g, rgb.b});
      // Scales a channel up relative to k, rounded. For {220, 30, 40}: k = 220, part(30) = 7760 /
      // 220 = 35 and part(40) = 46, and 35 * 220 / 255 is about 30 again. Black (k = 0) gives 255
      // for every part.
      auto part = [k](int v) { return k == 0 ? 255 : (v * 255 + k / 2) / k; };
      const int inks[4] = {part(rgb.r), part(rgb.g), part(rgb.b), k};
      for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(c.adobeMarker ? inks[i] : 255 - inks[i]);
    });
    for (PixelFormat format : {PixelFormat::kBgr24, PixelFormat::kBgrx32})
      for (int scale : {1, 2}) {
        JpegDecoder decoder;
        decoder.SetPixelFormat(format);
        // Half of 128 x 32 is 64 x 16, which the 4/8 scale covers exactly.
        decoder.SetWantedSize(16 * bands / scale, 32 / scale);
        Image out;
        std::string error;
        ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << c.what << error;
        ASSERT_EQ(out.width, 16 * bands / scale) << c.what;
        const int bpp = out.BytesPerPixel();
        for (int i = 0; i < bands; ++i) {
          // Reads the middle row and each band's centre column, i * 16 + 8, both scaled. Since i *
          // 16 + 8 is even, the division by 2 is exact.
          const std::uint8_t* p = out.Row(16 / scale) + bpp * (i * 16 + 8) / scale;
          const std::string where = std::string(c.what) + ", band " + std::to_string(i) + ", 1/" +
                                    std::to_string(scale) + ", " + std::to_string(bpp * 8) + "-bit";
          EXPECT_NEAR(p[2], kBands[i].r, 6) << where;
          EXPECT_NEAR(p[1], kBands[i].g, 6) << where;
          EXPECT_NEAR(p[0], kBands[i].b, 6) << where;
          if (bpp == 4) {
            EXPECT_EQ(p[3], 255) << where;
          }
        }
      }
  }
}

// A one-channel file must come out with equal B, G and R in both formats. The samples at x = 8 and
// x = 56 lie well away from the step at 32, where compression blurs the edge.
TEST(JpegDecoder, GreyPicturesDecodeToColourInEitherFormat) {
  LibjpegOptions o;
  o.components = 1;
  o.input = JCS_GRAYSCALE;
  const auto jpeg = EncodeWithLibjpeg(64, 16, o, [](int x, int, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(x < 32 ? 40 : 200);
  });
  for (PixelFormat format : {PixelFormat::kBgr24, PixelFormat::kBgrx32}) {
    JpegDecoder decoder;
    decoder.SetPixelFormat(format);
    Image out;
    std::string error;
    ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), out, error)) << error;
    const int bpp = out.BytesPerPixel();
    for (int x : {8, 56}) {
      const std::uint8_t* p = out.Row(8) + bpp * x;
      EXPECT_NEAR(p[0], x < 32 ? 40 : 200, 4);
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[1], p[2]);
    }
  }
}

// The fourth byte is zeroed yet must not matter: encoding the 32-bit copy must give exactly the
// bytes of the 24-bit encode.
TEST(JpegCodec, ThirtyTwoBitPicturesEncodeLikeTwentyFourBitOnes) {
  const Image src = Gradient(101, 77);
  Image src32;
  src32.Allocate(101, 77, PixelFormat::kBgrx32);
  for (int y = 0; y < 77; ++y)
    for (int x = 0; x < 101; ++x) {
      std::copy_n(src.Row(y) + 3 * x, 3, src32.Row(y) + 4 * x);
      src32.Row(y)[4 * x + 3] = 0;  // the fourth byte means nothing
    }
  std::vector<std::uint8_t> a, b;
  std::string error;
  ASSERT_TRUE(EncodeJpeg(src, 90, a, error)) << error;
  ASSERT_TRUE(EncodeJpeg(src32, 90, b, error)) << error;
  EXPECT_EQ(a, b);
}

// A second save over the same path must replace the file, which decodes as the 64-wide picture. A
// single directory entry shows no other file is left behind. A save into a missing folder fails
// with an error beginning with the quoted prefix.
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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
  EXPECT_FALSE(SaveSnapshot(Gradient(4, 4), dir.Path() + "no/such/folder/x.jpg", error));
  // rfind from position 0 matches only at the start, so this checks for a prefix.
  EXPECT_EQ(error.rfind("SaveSnapshot exception: ", 0), 0u);
}

}  // namespace
}  // namespace vistrelon
