// The value of one cookie in a request's Cookie header ("a=1; b=2").
#pragma once

#include <string>

namespace vistrelon::web {

class CookieHeader {
 public:
  // The first cookie of that name, its value without quotes; empty when there is none.
  static std::string Find(const std::string& header, const std::string& name);
};

}  // namespace vistrelon::web
