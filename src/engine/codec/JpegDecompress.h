// A libjpeg decompressor with its error manager, made and destroyed with the object: what every
// JPEG decoder of the engine holds. Its calls jump to error.jump on a fatal error, which each
// decoding function sets itself with setjmp (a jump buffer is good only while its function runs).
#pragma once

#include <cstdint>
#include <string>

#include "engine/codec/JpegErrorManager.h"

namespace vistrelon {

struct JpegDecompress {
  jpeg_decompress_struct info{};
  JpegErrorManager error{};

  JpegDecompress();
  ~JpegDecompress();
  JpegDecompress(const JpegDecompress&) = delete;
  JpegDecompress& operator=(const JpegDecompress&) = delete;

  // After jpeg_read_header: why a picture declaring more pixels than the limit is refused (its
  // memory, and libjpeg's own, never taken); empty within the limit.
  std::string SizeProblem(std::uint64_t maxPicturePixels) const;
};

}  // namespace vistrelon
