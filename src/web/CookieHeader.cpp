/*
 * Finds a cookie by splitting the header on semicolons and comparing each pair's name with blanks
 * and tabs trimmed.
 */
#include "web/CookieHeader.h"

namespace vistrelon::web {

namespace {

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string CookieHeader::Find(const std::string& header, const std::string& name) {
  std::size_t start = 0;
  // Using <= also examines the piece after a trailing semicolon; start then passes the end and the
  // loop stops.
  while (start <= header.size()) {
    auto end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    const std::string pair = header.substr(start, end - start);
    start = end + 1;
    const auto equals = pair.find('=');
    // Pieces without '=' and pieces with other names are skipped.
    if (equals == std::string::npos || TrimBlanks(pair.substr(0, equals)) != name) continue;
    std::string value = TrimBlanks(pair.substr(equals + 1));
    // Example: for "a=1; b=\"x\"", Find(…, "b") returns x.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

}  // namespace vistrelon::web
