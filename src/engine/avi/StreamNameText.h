// The stream name of a capture file: at most 64 16-bit characters, stored as UTF-8 in the
// file's "strn" chunk.
#pragma once

#include <string>

namespace vistrelon {

constexpr int kMaxStreamNameChars = 64;

// The first 64 characters of a UTF-8 text, counted in 16-bit units as the name field counts
// them (a character beyond the basic plane takes two); a character is never split.
std::string CutStreamName(const std::string& text);

// The name stored in a file: the bytes up to the first zero, as UTF-8 when they are valid
// UTF-8, otherwise as Windows-1252 (files written by the Windows program), cut to 64
// characters.
std::string DecodeStreamName(const std::string& bytes);

}  // namespace vistrelon
