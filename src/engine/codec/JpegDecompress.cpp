/*
 * Owns one libjpeg decompressor for its whole life and checks a header's declared size against a
 * pixel limit.
 */
#include "engine/codec/JpegDecompress.h"

namespace vistrelon {

JpegDecompress::JpegDecompress() {
  // The error manager goes in before jpeg_create_decompress, so a failure while creating already
  // reaches it.
  info.err = error.Install();
  jpeg_create_decompress(&info);
}

JpegDecompress::~JpegDecompress() {
  jpeg_destroy_decompress(&info);
}

std::string JpegDecompress::SizeProblem(std::uint64_t maxPicturePixels) const {
  const std::uint64_t declared =
      static_cast<std::uint64_t>(info.image_width) * static_cast<std::uint64_t>(info.image_height);
  if (declared <= maxPicturePixels) return {};
  return "The picture declares " + std::to_string(info.image_width) + " x " +
         std::to_string(info.image_height) + " pixels, more than the limit of " +
         std::to_string(maxPicturePixels) + ".";
}

}  // namespace vistrelon
