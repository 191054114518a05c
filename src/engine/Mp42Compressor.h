// The "MP42" compressor: MPEG-4 part 2, Microsoft variant version 2, through libavcodec's
// msmpeg4v2 encoder; pictures are converted from B,G,R to YUV 4:2:0 with libswscale.
#pragma once

#include <memory>

#include "engine/codec/Compressor.h"

namespace vistrelon {

class Mp42Compressor : public Compressor {
 public:
  // Raises AviError when the encoder cannot work at this size.
  explicit Mp42Compressor(const CompressorSettings& settings);
  ~Mp42Compressor() override;

  std::uint32_t FormatCode() const override { return MakeFourCC('M', 'P', '4', '2'); }
  void Compress(const Image& picture, std::vector<std::uint8_t>& out, bool& keyFrame) override;

  // The encoder's fixed quantiser (2 = finest .. 31 = coarsest) for an AVI quality value.
  static int QuantiserForQuality(int quality);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vistrelon
