#include "engine/avi/StreamNameText.h"

#include "services/TextEncoding.h"

namespace vistrelon {

std::string CutStreamName(const std::string& text) {
  std::string out;
  int units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t n = Utf8SequenceLength(text, i, cp);
    const int need = n == 4 ? 2 : 1;
    if (n == 0) n = 1;  // a stray byte counts as one character
    if (units + need > kMaxStreamNameChars) break;
    out.append(text, i, n);
    units += need;
    i += n;
  }
  return out;
}

std::string DecodeStreamName(const std::string& bytes) {
  const std::string raw = bytes.substr(0, bytes.find('\0'));
  // Only the characters that are kept need to be valid: a name read from a longer field may
  // end inside a character.
  int units = 0;
  for (std::size_t i = 0; i < raw.size() && units < kMaxStreamNameChars;) {
    char32_t cp = 0;
    const std::size_t n = Utf8SequenceLength(raw, i, cp);
    if (n == 0) return CutStreamName(Cp1252ToUtf8(raw));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return CutStreamName(raw);
}

}  // namespace vistrelon
