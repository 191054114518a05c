// The HTTPS server: listens, takes TLS (1.2 or later) and turns each request into a WebRequest
// for the handler, on a thread of its own. Plain HTTP sent to the port is answered with a
// redirect to https. What a client may send is bounded: a head of 16 KiB within 10 s of
// connecting (the TLS handshake within 10 s too), a body of 64 KiB, 200 connections at once
// (more are closed at once), 60 s of silence between requests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "web/ServerCertificate.h"
#include "web/WebAnswer.h"
#include "web/WebRequest.h"
#include "web/WebSettings.h"

namespace vistrelon::web {

struct WebLimits {
  std::size_t headerBytes = 16 * 1024;
  std::size_t bodyBytes = 64 * 1024;
  int connections = 200;
  int headSeconds = 10;  // TLS handshake, and a request's head once it began
  int idleSeconds = 60;  // between requests on a kept connection
  int writeSeconds = 30;
};

class WebServer {
 public:
  // Answers a request; reply may be called later and from any thread, once.
  using Handler = std::function<void(WebRequest, std::function<void(WebAnswer)> reply)>;

  explicit WebServer(Handler handler, WebLimits limits = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens as the settings say with the certificate's files. "StartWebServer exception: " +
  // message (the address in use, a certificate that cannot be read, a key that is not its).
  bool Start(const WebSettings& settings, const CertificateFiles& files, std::string& errorText);
  // Stops listening and ends every connection; a reply that comes later is dropped.
  void Stop();

  // The port listened on (the one the system chose for port 0).
  int Port() const;
  int OpenConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vistrelon::web
