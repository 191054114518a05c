/*
 * Decodes a JPEG straight to an 8-bit luma picture, reusing one decompressor across calls. Decode
 * reads the header, refuses pictures over the pixel limit or in CMYK or YCCK, picks a reduced DCT
 * scale, then reads rows into grey.pixels packed width bytes apart.
 */
#include "engine/codec/JpegGreyDecoder.h"

#include <new>

#include "engine/codec/JpegDecompress.h"

namespace vistrelon {

struct JpegGreyDecoder::State : JpegDecompress {};

JpegGreyDecoder::JpegGreyDecoder(std::uint64_t maxPicturePixels)
    : state_(std::make_unique<State>()), maxPicturePixels_(maxPicturePixels) {}

JpegGreyDecoder::~JpegGreyDecoder() = default;

bool JpegGreyDecoder::Decode(const std::uint8_t* data, std::size_t size, GreyPicture& grey,
                             std::string& errorText) {
  jpeg_decompress_struct& info = state_->info;
  // Any fatal libjpeg error in the calls below lands here; aborting returns the object to a state
  // where the next Decode can start.
  if (setjmp(state_->error.jump)) {
    errorText = state_->error.message;
    jpeg_abort_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Recorded before the limit check, so SourceWidth also reports a refused picture.
  sourceWidth_ = static_cast<int>(info.image_width);
  sourceHeight_ = static_cast<int>(info.image_height);
  if (const std::string problem = state_->SizeProblem(maxPicturePixels_); !problem.empty()) {
    errorText = problem;
    jpeg_abort_decompress(&info);
    return false;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    errorText = "A CMYK picture has no grey picture.";
    jpeg_abort_decompress(&info);
    return false;
  }
  // The luma alone: libjpeg-turbo then skips the inverse DCT of the colour components.
  info.out_color_space = JCS_GRAYSCALE;
  info.dct_method = JDCT_ISLOW;
  // The numerator is 8 halved GreyHalvings times; over the denominator of 8 that gives scales such
  // as 8/8, 4/8 or 2/8.
  info.scale_num = static_cast<unsigned>(8 >> GreyHalvings(sourceWidth_));
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  try {
    grey.pixels.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    jpeg_abort_decompress(&info);
    errorText = "There is not enough memory for the picture.";
    return false;
  }
  grey.width = width;
  grey.height = height;
  while (info.output_scanline < info.output_height) {
    constexpr int kRowsPerRead = 4;
    JSAMPROW rows[kRowsPerRead];
    const int first = static_cast<int>(info.output_scanline);
    int count = 0;
    // A batch of up to four rows, never past the last; jpeg_read_scanlines may fill fewer, and the
    // next pass resumes at output_scanline.
    for (; count < kRowsPerRead && first + count < height; ++count)
      rows[count] = grey.pixels.data() + static_cast<std::size_t>(first + count) * width;
    jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace vistrelon
