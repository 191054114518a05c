// A camera JPEG's grey picture for motion detection (GreyPicture.h), decoded by libjpeg-turbo
// straight to luma at the DCT scale that gives its size (1/8 for 1080p): the colour planes are
// not transformed and the picture is never made at full size, so it costs a fraction of a
// picture's decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/GreyPicture.h"
#include "engine/codec/JpegCodec.h"

namespace vistrelon {

// Keeps one decompressor for many images, like JpegDecoder.
class JpegGreyDecoder {
 public:
  explicit JpegGreyDecoder(std::uint64_t maxPicturePixels = kDefaultMaxPicturePixels);
  ~JpegGreyDecoder();
  JpegGreyDecoder(const JpegGreyDecoder&) = delete;
  JpegGreyDecoder& operator=(const JpegGreyDecoder&) = delete;

  // The size the last picture declared, 0 x 0 before the first header.
  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }

  // Grey, YCbCr and RGB pictures; CMYK ones fail. On failure errorText says why and grey may
  // hold partial data.
  bool Decode(const std::uint8_t* data, std::size_t size, GreyPicture& grey,
              std::string& errorText);

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t maxPicturePixels_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
};

}  // namespace vistrelon
