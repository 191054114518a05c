/*
 * Decodes percent escapes and splits a request target into its path and its query. Split decodes
 * only the path and checks it after decoding, leaving the query undecoded.
 */
#include "web/RequestTarget.h"

namespace vistrelon::web {

namespace {

// A hex digit's value in either case, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool RequestTarget::Decode(const std::string& text, bool plusIsSpace, std::string& decoded) {
  decoded.clear();
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Needs two more characters: a trailing "%4" fails, while "%41" gives "A".
      if (i + 2 >= text.size()) return false;
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // Any byte may come out, NUL included; Split refuses control characters afterwards.
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      decoded += ' ';
    } else {
      decoded += c;
    }
  }
  return true;
}

bool RequestTarget::Split(const std::string& target, std::string& path, std::string& query) {
  path.clear();
  query.clear();
  if (target.empty() || target.front() != '/') return false;
  const auto mark = target.find('?');
  const std::string raw = target.substr(0, mark);
  if (mark != std::string::npos) query = target.substr(mark + 1);
  if (!Decode(raw, false, path)) return false;
  for (const char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return false;
  // Segments after decoding: "%2e%2e" is ".." too.
  std::size_t start = 1;
  // The path "/" gives one empty segment and passes; a trailing or doubled slash gives empty
  // segments, which are allowed.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace vistrelon::web
