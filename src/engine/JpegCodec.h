// JPEG decoding into an Image and encoding of snapshots, over libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Image.h"

namespace vistrelon {

// Keeps one decompressor for many images: a camera decodes every frame with the same object.
class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Full-size, best-quality (JDCT_ISLOW) decode. On failure the image may hold partial data
  // and errorText says why.
  bool Decode(const std::uint8_t* data, std::size_t size, Image& image, std::string& errorText);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Baseline JPEG of the image at the given quality (snapshots use 90).
bool EncodeJpeg(const Image& image, int quality, std::vector<std::uint8_t>& out,
                std::string& errorText);

// Encodes at quality 90 and replaces fileName; failure text "SaveSnapshot exception: ...".
bool SaveSnapshot(const Image& image, const std::string& fileName, std::string& errorText);

}  // namespace vistrelon
