#include "web/JsonText.h"

#include <cstdio>

namespace vistrelon::web {

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // The length comes from the lead byte: 0xE2 >> 4 is 14, which gives 3.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Rejects truncated sequences and the lead bytes 0xC0 and 0xC1, which would encode characters
  // below 0x80.
  if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2)) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  if (n == 3) {
    const unsigned code = ((c & 15u) << 12) | ((byte(i + 1) & 63u) << 6) | (byte(i + 2) & 63u);
    // Rejects overlong three-byte forms and the UTF-16 surrogate range.
    if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  }
  if (n == 4) {
    // The first two bytes are enough to bound the code point between 0x10000 and 0x10FFFF.
    const unsigned code = ((c & 7u) << 18) | ((byte(i + 1) & 63u) << 12);
    if (code < 0x10000 || code > 0x10FFFF) return 0;
  }
  return n;
}

}  // namespace

std::string JsonText::Quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (const std::size_t n = Utf8Length(text, i)) {
      out.append(text, i, n);
      i += n;
    } else {
      // The replacement is applied one byte at a time, so the next byte is examined afresh.
      out += "\\ufffd";
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace vistrelon::web
