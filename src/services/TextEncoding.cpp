/*
 * Decodes Windows-1252 into UTF-8 and walks UTF-8 text one character at a time. Utf8SequenceLength
 * validates a single sequence, and ForEachUtf8Char, Utf8Length and Utf8Left are all built on it,
 * so each of them counts a malformed byte as one character.
 */
#include "services/TextEncoding.h"

namespace vistrelon {

namespace {
// Code points of the bytes 0x80..0x9F in Windows-1252.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes only the one- to three-byte forms. That is enough here because every code point passed
// in, whether from the table or from a byte, is below 0x10000.
void AppendUtf8(std::string& out, char32_t cp) {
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
}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // The extra eighth is a guess at how many bytes grow to two or three bytes.
  out.reserve(text.size() + text.size() / 8);
  // ASCII is copied as is, bytes 80..9F go through the table, and A0..FF equal their own code
  // points; e.g. byte E9 becomes C3 A9.
  for (unsigned char c : text) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0xA0)
      AppendUtf8(out, kHigh[c - 0x80]);
    else
      AppendUtf8(out, c);
  }
  return out;
}

// Requires pos < text.size(). Lead bytes C0, C1 and F5..FF are refused at once because they can
// only start overlong or out-of-range forms. E.g. C3 A9 gives (3 << 6) | 0x29 = 0xE9 with length
// 2.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos, char32_t& codePoint) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = at(pos);
  std::size_t n;
  char32_t cp;
  if (c < 0x80) {
    codePoint = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is treated as malformed instead of being read past
  // the end.
  if (pos + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char b = at(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  codePoint = cp;
  return n;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  ForEachUtf8Char(text, [&](char32_t, std::size_t) { ++count; });
  return count;
}

// Sums the byte lengths of the first count characters. A count of zero gives an empty text, and a
// count past the end gives the whole text.
std::string Utf8Left(std::string_view text, std::size_t count) {
  std::size_t bytes = 0, chars = 0;
  ForEachUtf8Char(text, [&](char32_t, std::size_t n) {
    if (chars < count) {
      bytes += n;
      ++chars;
    }
  });
  return std::string(text.substr(0, bytes));
}

}  // namespace vistrelon
