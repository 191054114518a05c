// An answer to a request: status, type and body (or a file to send), and headers of its own;
// the connection adds the headers every answer carries.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/live/LiveChannel.h"

namespace vistrelon::web {

struct WebAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string file;  // when set, the body is this file's content
  std::vector<std::pair<std::string, std::string>> headers;
  // Set on a WebSocket request let through: the connection becomes the view's live stream, and
  // state says the view's state whenever asked.
  std::shared_ptr<LiveChannel> live;
  std::function<std::string()> state;

  static WebAnswer Text(int status, std::string text);
  static WebAnswer Json(int status, std::string json);
  // {"error": text} with the status.
  static WebAnswer Error(int status, const std::string& text);
};

}  // namespace vistrelon::web
