// A query string's or a form body's values by name ("a=1&b=x%20y"), decoded; a name given twice
// keeps its first value.
#pragma once

#include <map>
#include <string>

namespace vistrelon::web {

class QueryString {
 public:
  // False for a malformed escape or more than 64 pairs.
  static bool Parse(const std::string& text, std::map<std::string, std::string>& values);
};

}  // namespace vistrelon::web
