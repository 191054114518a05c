// JSON written by hand for the few flat answers of the page's API: strings quoted and escaped so
// that no name or description can break out of its string.
#pragma once

#include <string>

namespace vistrelon::web {

class JsonText {
 public:
  // "text" with quotes, backslashes, control characters and invalid UTF-8 escaped or replaced.
  static std::string Quoted(const std::string& text);
};

}  // namespace vistrelon::web
