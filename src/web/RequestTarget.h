// A request's target split into its decoded path and its query: the one place a client's path is
// read, so that no handler sees "..", a NUL or a malformed escape.
#pragma once

#include <string>

namespace vistrelon::web {

class RequestTarget {
 public:
  // "/a/b%20c?x=1" -> path "/a/b c", query "x=1". False (400 for the client) for a target that
  // is not an absolute path, holds an invalid or NUL escape, a control character, a backslash, or
  // a "." or ".." segment in any spelling.
  static bool Split(const std::string& target, std::string& path, std::string& query);

  // %XX escapes decoded; with plusIsSpace also "+" as " " (form and query values). False for a
  // "%" not followed by two hex digits.
  static bool Decode(const std::string& text, bool plusIsSpace, std::string& decoded);
};

}  // namespace vistrelon::web
