// The "MJPG" compressor: every frame a baseline JPEG image from libjpeg-turbo, so every frame
// is a key frame.
#pragma once

#include <memory>

#include "engine/codec/Compressor.h"

namespace vistrelon {

class MjpgCompressor : public Compressor {
 public:
  explicit MjpgCompressor(const CompressorSettings& settings);
  ~MjpgCompressor() override;

  std::uint32_t FormatCode() const override { return MakeFourCC('M', 'J', 'P', 'G'); }
  void Compress(const Image& picture, std::vector<std::uint8_t>& out, bool& keyFrame) override;

  // JPEG quality 1..100 for an AVI quality value: quality / 100, at least 1; a value outside
  // 0..10000 counts as 5000.
  static int JpegQualityFor(int quality);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vistrelon
