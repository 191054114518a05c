/*
 * Packs the first four characters of a text into a four-character code, padding shorter text with
 * spaces.
 */
#include "engine/codec/Compressor.h"

namespace vistrelon {

std::uint32_t FourCCFromText(const std::string& text) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) c[i] = text[i];
  return MakeFourCC(c[0], c[1], c[2], c[3]);
}

}  // namespace vistrelon
