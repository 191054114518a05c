// The three kinds of Internet handle: a root (agent and access mode), a connection (host, port,
// credentials) and a request. A handle is closed with CloseInternetHandle, which may run on
// another thread than the one using the handle: closing makes a blocked read fail at once.
#pragma once

#include <memory>
#include <string>

namespace vistrelon {

class InternetObject {
 public:
  virtual ~InternetObject() = default;
  // Thread-safe and idempotent.
  virtual void Close() {}
};

struct InternetRoot : InternetObject {
  std::string agent;
  bool directAccess = true;  // no proxy; false: the system's proxy settings apply
};

struct InternetConnection : InternetObject {
  std::shared_ptr<const InternetRoot> root;
  bool secure = false;
  std::string host;
  int port = 80;
  std::string userName;
  std::string password;
};

class HttpRequest;

using InternetHandle = std::shared_ptr<InternetRoot>;
using ConnectionHandle = std::shared_ptr<InternetConnection>;
using RequestHandle = std::shared_ptr<HttpRequest>;

// Closes the handle when set and clears the reference.
template <class T>
void CloseInternetHandle(std::shared_ptr<T>& handle) {
  if (auto h = std::move(handle)) h->Close();
  handle.reset();
}

}  // namespace vistrelon
