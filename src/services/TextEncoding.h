// Conversions between the program's UTF-8 texts and the single-byte files it reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vistrelon {

// Windows-1252 bytes to UTF-8. The five bytes that code page leaves undefined (81, 8D, 8F, 90,
// 9D) map to the control characters of the same number, as Windows does.
std::string Cp1252ToUtf8(std::string_view text);

// Calls f(codePoint, byteCount) for each character of a UTF-8 text. A byte that does not start
// a well-formed sequence counts as one character of its own (code point 0xFFFD).
template <typename F>
void ForEachUtf8Char(std::string_view text, F&& f);

// Number of characters of a UTF-8 text, by the rule above.
std::size_t Utf8Length(std::string_view text);

// The first `count` characters of a UTF-8 text (never cuts a character in two).
std::string Utf8Left(std::string_view text, std::size_t count);

// Length in bytes of the well-formed UTF-8 sequence at text[pos], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos, char32_t& codePoint);

template <typename F>
void ForEachUtf8Char(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    std::size_t n = Utf8SequenceLength(text, pos, cp);
    if (n == 0) {
      n = 1;
      cp = 0xFFFD;
    }
    f(cp, n);
    pos += n;
  }
}

}  // namespace vistrelon
