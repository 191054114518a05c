// A request as the page's handlers see it: what the connection read, checked and decoded, with
// nothing of the HTTP library in it.
#pragma once

#include <string>

namespace vistrelon::web {

struct WebRequest {
  std::string method;  // as sent, e.g. "GET"
  std::string path;    // decoded, absolute, without "." or ".." segments
  std::string query;   // as sent, after "?"
  std::string host;    // the Host header
  std::string origin;  // the Origin header; empty when not sent
  std::string cookie;  // the Cookie header
  std::string authorization;
  std::string contentType;
  std::string body;
  std::string peer;        // the client's address
  bool webSocket = false;  // asks to become a WebSocket
};

}  // namespace vistrelon::web
