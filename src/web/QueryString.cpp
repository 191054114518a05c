/*
 * Splits text at each "&" and decodes each name and value with "+" read as a space; values is
 * cleared first, and a pair without "=" gets an empty value.
 */
#include "web/QueryString.h"

#include "web/RequestTarget.h"

namespace vistrelon::web {

bool QueryString::Parse(const std::string& text, std::map<std::string, std::string>& values) {
  values.clear();
  std::size_t start = 0, pairs = 0;
  while (start < text.size()) {
    auto end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    // Empty pairs, as in "a=1&&b=2", are skipped before they are counted.
    if (++pairs > 64) return false;
    const auto equals = pair.find('=');
    std::string name, value;
    if (!RequestTarget::Decode(pair.substr(0, equals), true, name)) return false;
    if (equals != std::string::npos && !RequestTarget::Decode(pair.substr(equals + 1), true, value))
      return false;
    values.emplace(std::move(name), std::move(value));
  }
  return true;
}

}  // namespace vistrelon::web
