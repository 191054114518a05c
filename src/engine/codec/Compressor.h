// A video compressor of the AVI writer: turns one picture of the stream's size into one
// sample. Compressors are found by four-character code in the CompressorRegistry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Image.h"

namespace vistrelon {

struct CompressorSettings {
  int width = 0;
  int height = 0;
  int quality = 5000;     // AVI quality 0..10000; outside that range the compressor's default
  int keyFrameEvery = 1;  // a key frame at least every this many frames
  int rate = 1;           // frames per scale seconds
  int scale = 1;
};

class Compressor {
 public:
  virtual ~Compressor() = default;
  // The format code written into the stream's frame format ("MP42", "MJPG").
  virtual std::uint32_t FormatCode() const = 0;
  // Compresses one picture into out (replaced), at the stream's size whatever the size of
  // the picture (a camera that changes its resolution is scaled to it). keyFrame tells
  // whether the sample decodes on its own. Raises AviError on failure.
  virtual void Compress(const Image& picture, std::vector<std::uint8_t>& out, bool& keyFrame) = 0;
};

// Four characters as a little-endian code, as RIFF stores them.
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// The code of a codec text: its first four characters, case kept, padded with blanks.
std::uint32_t FourCCFromText(const std::string& text);

}  // namespace vistrelon
