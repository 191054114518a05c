#include "engine/codec/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "engine/codec/JpegDecompress.h"
#include "engine/codec/JpegErrorManager.h"

namespace vistrelon {

namespace {

// CMYK samples to B, G, R. Files with an Adobe marker (Photoshop and nearly every other
// program that writes CMYK) store the inks inverted: 255 means no ink.
void CmykToBgr(const std::uint8_t* cmyk, int width, bool inverted, std::uint8_t* out,
               int outBytes) {
  for (int x = 0; x < width; ++x, cmyk += 4, out += outBytes) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    if (outBytes == 4) out[3] = 255;
  }
}

}  // namespace

int ChooseJpegScale(int pictureWidth, int pictureHeight, int wantWidth, int wantHeight) {
  if (wantWidth <= 0 || wantHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return 8;
  // libjpeg's scaled size: the picture's size times n/8, rounded up.
  auto scaled = [](int size, int n) { return (static_cast<std::int64_t>(size) * n + 7) / 8; };
  // Only the scales that libjpeg-turbo runs with SIMD code: the others (3/8, 5/8, 6/8, 7/8)
  // cost more than the next larger of these, 7/8 nearly twice full size.
  for (int n : {1, 2, 4})
    if (scaled(pictureWidth, n) >= wantWidth && scaled(pictureHeight, n) >= wantHeight) return n;
  return 8;
}

struct JpegDecoder::State : JpegDecompress {
  std::vector<std::uint8_t> cmykRows;  // CMYK samples before they are made colour
};

JpegDecoder::JpegDecoder(std::uint64_t maxPicturePixels)
    : state_(std::make_unique<State>()), maxPicturePixels_(maxPicturePixels) {}

JpegDecoder::~JpegDecoder() = default;

bool JpegDecoder::Decode(const std::uint8_t* data, std::size_t size, Image& image,
                         std::string& errorText) {
  jpeg_decompress_struct& info = state_->info;
  if (setjmp(state_->error.jump)) {
    errorText = state_->error.message;
    jpeg_abort_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  sourceWidth_ = static_cast<int>(info.image_width);
  sourceHeight_ = static_cast<int>(info.image_height);
  // The header costs nothing; the picture's memory (and libjpeg's own, which for a
  // progressive picture is a multiple of it) is taken only for a size within the limit.
  if (const std::string problem = state_->SizeProblem(maxPicturePixels_); !problem.empty()) {
    errorText = problem;
    jpeg_abort_decompress(&info);
    return false;
  }
  // libjpeg turns YCCK into CMYK but neither into colour; that is done here, row by row.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool bgrx = format_ == PixelFormat::kBgrx32;
  info.out_color_space = cmyk ? JCS_CMYK : bgrx ? JCS_EXT_BGRX : JCS_EXT_BGR;
  info.dct_method = JDCT_ISLOW;
  const int scale = ChooseJpegScale(static_cast<int>(info.image_width),
                                    static_cast<int>(info.image_height), wantWidth_, wantHeight_);
  info.scale_num = scale == 8 ? 1 : static_cast<unsigned>(scale);
  info.scale_denom = scale == 8 ? 1 : 8;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  constexpr int kRowsPerRead = 4;
  try {
    image.Allocate(width, static_cast<int>(info.output_height), format_);
    if (cmyk) state_->cmykRows.resize(static_cast<std::size_t>(width) * 4 * kRowsPerRead);
  } catch (const std::bad_alloc&) {
    // The decompressor must be left ready for the next picture.
    jpeg_abort_decompress(&info);
    errorText = "There is not enough memory for the picture.";
    return false;
  }
  const bool inverted = info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[kRowsPerRead];
    const int first = static_cast<int>(info.output_scanline);
    int count = 0;
    for (; count < kRowsPerRead && info.output_scanline + count < info.output_height; ++count)
      rows[count] = cmyk ? state_->cmykRows.data() + static_cast<std::size_t>(count) * width * 4
                         : image.Row(first + count);
    const int got =
        static_cast<int>(jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count)));
    if (cmyk)
      for (int i = 0; i < got; ++i)
        CmykToBgr(rows[i], width, inverted, image.Row(first + i), image.BytesPerPixel());
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool EncodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& out,
                std::string& errorText) {
  if (image.Empty()) {
    errorText = "There is no picture to encode.";
    return false;
  }
  jpeg_compress_struct info{};
  JpegErrorManager error{};
  unsigned char* buffer = nullptr;
  unsigned long bufferSize = 0;
  info.err = error.Install();
  if (setjmp(error.jump)) {
    errorText = error.message;
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &bufferSize);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = image.BytesPerPixel();
  info.in_color_space = image.format == PixelFormat::kBgrx32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  out.assign(buffer, buffer + bufferSize);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return true;
}

bool SaveSnapshot(const Image& image, const std::string& fileName, std::string& errorText) {
  std::vector<std::uint8_t> bytes;
  std::string inner;
  if (!EncodeJpeg(image, 90, bytes, inner)) {
    errorText = "SaveSnapshot exception: " + inner;
    return false;
  }
  // Written beside the target and renamed, so a failed write never leaves half a file.
  const std::string temp = fileName + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      errorText = "SaveSnapshot exception: The file " + fileName + " could not be written.";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, fileName, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    errorText = "SaveSnapshot exception: The file " + fileName + " could not be written.";
    return false;
  }
  return true;
}

bool JpegFrameSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const std::uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // the scan came first
    const std::size_t length = (static_cast<std::size_t>(data[at + 2]) << 8) | data[at + 3];
    // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (length < 7 || at + 9 > size) return false;
      height = (data[at + 5] << 8) | data[at + 6];
      width = (data[at + 7] << 8) | data[at + 8];
      return width > 0 && height > 0;
    }
    at += 2 + length;
  }
  return false;
}

}  // namespace vistrelon
