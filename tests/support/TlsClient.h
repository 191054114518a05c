// A small client for the web server's tests: a TCP connection to a loopback port, TLS over it when
// asked (any certificate taken, its public-key pin returned for checking), bytes sent as a
// hostile client would send them, and what came back.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace testsupport {

class TlsClient {
 public:
  // Connected to 127.0.0.1:port; throws std::runtime_error when not.
  explicit TlsClient(int port);
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  // The TLS handshake; maxVersion (e.g. TLS1_1_VERSION) limits what the client offers, 0 any.
  // False when the server refused. pin: the server's SPKI SHA-256, base64.
  bool Handshake(int maxVersion = 0, std::string* pin = nullptr);
  // Sends bytes (over TLS after a handshake). False when the connection refused them.
  bool Send(const std::string& bytes);
  // What arrives until the server closes the connection or the time is up.
  std::string ReadAll(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the server closed the connection within the time (what it sent is dropped).
  bool ClosedWithin(std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct HttpReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// The first answer in text as sent by a server ("HTTP/1.1 200 OK\r\n...").
HttpReply ParseHttpReply(const std::string& text);

// One request over a new TLS connection (with "Connection: close" added to its head).
HttpReply HttpsExchange(int port, const std::string& method, const std::string& path,
                        const std::string& headers = "", const std::string& body = "");

}  // namespace testsupport
