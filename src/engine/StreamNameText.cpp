#include "engine/StreamNameText.h"

#include <cstdint>

namespace vistrelon {

namespace {

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when invalid.
std::size_t Utf8Sequence(const std::string& text, std::size_t i, std::uint32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points of Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string CutStreamName(const std::string& text) {
  std::string out;
  int units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp = 0;
    std::size_t n = Utf8Sequence(text, i, cp);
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
  bool valid = true;
  int units = 0;
  for (std::size_t i = 0; i < raw.size() && units < kMaxStreamNameChars;) {
    std::uint32_t cp = 0;
    const std::size_t n = Utf8Sequence(raw, i, cp);
    if (n == 0) {
      valid = false;
      break;
    }
    units += n == 4 ? 2 : 1;
    i += n;
  }
  if (valid) return CutStreamName(raw);
  std::string out;
  for (char ch : raw) {
    const unsigned char c = static_cast<unsigned char>(ch);
    std::uint32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return CutStreamName(out);
}

}  // namespace vistrelon
