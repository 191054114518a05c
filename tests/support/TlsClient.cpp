/*
 * Implements the test client over one blocking loopback socket held by Impl; Handshake adds an
 * OpenSSL context and session on top of it. Send, ReadAll and ClosedWithin go through the session
 * once it exists and through the raw socket before that. Impl::Read maps both paths onto one code
 * (data, end, nothing yet, error), and Impl::Wait polls up to a shared deadline, so the reading
 * loops stop at end of connection, on error or at time-out. ParseHttpReply and HttpsExchange build
 * one HTTP exchange from these.
 */
#include "support/TlsClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

struct TlsClient::Impl {
  int fd = -1;
  SSL_CTX* context = nullptr;
  SSL* tls = nullptr;
  // The session is freed before the context it came from, and the socket is closed last.
  ~Impl() {
    if (tls) SSL_free(tls);
    if (context) SSL_CTX_free(context);
    if (fd >= 0) ::close(fd);
  }
  // Waits for the socket to be readable; false when the time is up.
  bool Wait(std::chrono::steady_clock::time_point deadline) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
  }
  // Bytes read, 0 at the end, -1 for nothing yet, -2 for an error.
  long Read(char* buffer, std::size_t size) {
    if (tls) {
      // After a close_notify SSL_read fails with SSL_ERROR_ZERO_RETURN, reported as end; any other
      // failure, a reset included, is -2.
      const int n = SSL_read(tls, buffer, static_cast<int>(size));
      if (n > 0) return n;
      const int error = SSL_get_error(tls, n);
      if (error == SSL_ERROR_WANT_READ) return -1;
      return error == SSL_ERROR_ZERO_RETURN ? 0 : -2;
    }
    // MSG_DONTWAIT makes only this call non-blocking; EAGAIN then means nothing has arrived yet.
    const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    return errno == EAGAIN ? -1 : -2;
  }
};

TlsClient::TlsClient(int port) : impl_(std::make_unique<Impl>()) {
  // A server that closes on a client still sending is what these tests provoke.
  ::signal(SIGPIPE, SIG_IGN);
  impl_->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // If this throws, impl_ is already built and its destructor closes the socket.
  if (impl_->fd < 0 ||
      ::connect(impl_->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

TlsClient::~TlsClient() = default;

bool TlsClient::Handshake(int maxVersion, std::string* pin) {
  impl_->context = SSL_CTX_new(TLS_client_method());
  // With a ceiling, the floor drops to TLS 1.0 and security level 0 lets OpenSSL offer the old
  // versions and ciphers; no verification mode is set, so any certificate is taken.
  if (maxVersion) {
    SSL_CTX_set_min_proto_version(impl_->context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(impl_->context, maxVersion);
    SSL_CTX_set_security_level(impl_->context, 0);
  }
  impl_->tls = SSL_new(impl_->context);
  SSL_set_fd(impl_->tls, impl_->fd);
  if (SSL_connect(impl_->tls) != 1) {
    // Emptying OpenSSL's error queue keeps this failure out of later calls on the thread.
    ERR_clear_error();
    return false;
  }
  if (pin) {
    X509* certificate = SSL_get1_peer_certificate(impl_->tls);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    unsigned char base64[128];
    unsigned char* info = nullptr;
    // The pin hashes the DER SubjectPublicKeyInfo, not the whole certificate: SHA-256 gives 32
    // bytes, base64 44 characters, inside the 128-byte buffer.
    const int infoSize = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &info);
    EVP_Digest(info, static_cast<std::size_t>(infoSize), digest, &size, EVP_sha256(), nullptr);
    OPENSSL_free(info);
    const int n = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
    pin->assign(reinterpret_cast<char*>(base64), static_cast<std::size_t>(n));
    X509_free(certificate);
  }
  return true;
}

bool TlsClient::Send(const std::string& bytes) {
  if (impl_->tls) return SSL_write(impl_->tls, bytes.data(), static_cast<int>(bytes.size())) > 0;
  // MSG_NOSIGNAL guards against SIGPIPE here as well; the result is true only when one call sent
  // every byte.
  return ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

std::string TlsClient::ReadAll(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  char buffer[16384];
  for (;;) {
    const long n = impl_->Read(buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // End or error returns what came so far; -1 waits for more until the deadline.
    if (n == 0 || n == -2) return text;
    if (!impl_->Wait(deadline)) return text;
  }
}

bool TlsClient::ClosedWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[16384];
  for (;;) {
    const long n = impl_->Read(buffer, sizeof buffer);
    // An error such as a reset counts as closed too; data read meanwhile is dropped.
    if (n == 0 || n == -2) return true;
    if (n > 0) continue;
    if (!impl_->Wait(deadline)) return false;
  }
}

HttpReply ParseHttpReply(const std::string& text) {
  HttpReply reply;
  const auto end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
  // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 404 Not Found" gives 404.
  reply.status = std::atoi(text.c_str() + 9);
  std::size_t line = text.find("\r\n") + 2;
  while (line < end) {
    const auto next = text.find("\r\n", line);
    const std::string header = text.substr(line, next - line);
    const auto colon = header.find(':');
    if (colon != std::string::npos) {
      std::string name = header.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // A repeated header keeps its last value; lines without a colon are skipped.
      reply.headers[name] = value;
    }
    line = next + 2;
  }
  reply.body = text.substr(end + 4);
  const auto length = reply.headers.find("content-length");
  if (length != reply.headers.end())
    reply.body = reply.body.substr(0, static_cast<std::size_t>(std::atol(length->second.c_str())));
  return reply;
}

HttpReply HttpsExchange(int port, const std::string& method, const std::string& path,
                        const std::string& headers, const std::string& body) {
  TlsClient client(port);
  // A refused handshake gives an empty reply with status 0.
  if (!client.Handshake()) return {};
  // Connection: close makes the server end the connection, which is what ends ReadAll before its
  // ten seconds.
  std::string request = method + " " + path +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n" + headers;
  // Each line in headers must end with CRLF; Content-Length is added only for a non-empty body.
  if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  client.Send(request + "\r\n" + body);
  return ParseHttpReply(client.ReadAll());
}

}  // namespace testsupport
