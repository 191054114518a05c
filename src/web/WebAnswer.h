// An answer to a request: status, type and body (or a file to send), and headers of its own;
// the connection adds the headers every answer carries.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vistrelon::web {

struct WebAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string file;  // when set, the body is this file's content
  std::vector<std::pair<std::string, std::string>> headers;

  static WebAnswer Text(int status, std::string text);
  static WebAnswer Json(int status, std::string json);
  // {"error": text} with the status.
  static WebAnswer Error(int status, const std::string& text);
};

}  // namespace vistrelon::web
