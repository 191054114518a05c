/*
 * Runs the HTTPS server on a thread of its own. Start loads the certificate and key into the TLS
 * context, opens the listening sockets, begins accepting on each, and then runs the I/O context on
 * a new thread. Every accepted socket becomes a WebConnection sharing one ConnectionShared, which
 * holds the handler, the limits, the bound port, the open-connection count and the stopped flag.
 * Stop sets the flag, stops the context, joins the thread and closes the acceptors; the destructor
 * calls it.
 */
#include "web/WebServer.h"

#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "web/WebConnection.h"

namespace vistrelon::web {

namespace net = boost::asio;
using tcp = net::ip::tcp;

struct WebServer::Impl {
  // Declared before the context that runs the connections, so it outlives them.
  net::ssl::context tls{net::ssl::context::tls_server};
  // The hint 1 tells Asio that a single thread runs this context.
  net::io_context io{1};
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  std::shared_ptr<ConnectionShared> shared = std::make_shared<ConnectionShared>();
  std::thread thread;

  void Accept(tcp::acceptor& acceptor) {
    // Each accepted socket gets a strand of its own, on which its connection's handlers run.
    acceptor.async_accept(
        net::make_strand(io), [this, &acceptor](boost::system::error_code ec, tcp::socket socket) {
          // A cancelled accept or a closed acceptor ends the loop; any other error skips that
          // socket and accepting goes on.
          if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
          if (!ec) {
            // For example, with a limit of 100 and 100 connections open, the 101st is closed.
            if (shared->open.load() >= shared->limits.connections) {
              // Full: the newcomer is closed at once rather than left waiting.
              boost::system::error_code ignored;
              socket.close(ignored);
            } else {
              std::make_shared<WebConnection>(std::move(socket), tls, shared)->Start();
            }
          }
          Accept(acceptor);
        });
  }

  void Listen(const tcp::endpoint& endpoint, bool dualStack) {
    auto acceptor = std::make_unique<tcp::acceptor>(io);
    acceptor->open(endpoint.protocol());
    // Lets a restarted server bind its port again while old connections are still winding down.
    acceptor->set_option(net::socket_base::reuse_address(true));
    // With dualStack, the IPv6 socket also takes IPv4 clients as mapped addresses.
    if (endpoint.address().is_v6()) acceptor->set_option(net::ip::v6_only(!dualStack));
    acceptor->bind(endpoint);
    acceptor->listen(net::socket_base::max_listen_connections);
    acceptors.push_back(std::move(acceptor));
  }

  void LoadCertificate(const CertificateFiles& files) {
    SSL_CTX* context = tls.native_handle();
    // TLS 1.2 with forward-secret AEAD suites only, or 1.3.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // This list governs TLS 1.2 only; OpenSSL sets 1.3 suites separately.
    SSL_CTX_set_cipher_list(context, "ECDHE+AESGCM:ECDHE+CHACHA20");
    SSL_CTX_set_options(
        context, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
    // A chain file, so intermediate certificates are sent along with the server's own.
    if (SSL_CTX_use_certificate_chain_file(context, files.certificate.c_str()) != 1)
      throw std::runtime_error("the certificate " + files.certificate + " cannot be read");
    if (SSL_CTX_use_PrivateKey_file(context, files.key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("the key " + files.key + " cannot be read");
    if (SSL_CTX_check_private_key(context) != 1)
      throw std::runtime_error("the key " + files.key + " is not the certificate's");
  }
};

// Set before Start, so every connection sees the same handler and limits.
WebServer::WebServer(Handler handler, WebLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->shared->handler = std::move(handler);
  impl_->shared->limits = limits;
}

WebServer::~WebServer() {
  Stop();
}

bool WebServer::Start(const WebSettings& settings, const CertificateFiles& files,
                      std::string& errorText) {
  errorText.clear();
  try {
    impl_->LoadCertificate(files);
    const auto port = static_cast<unsigned short>(settings.port);
    if (settings.host.empty()) {
      // Every interface: IPv6 and IPv4 on one socket, or IPv4 alone where IPv6 is off.
      try {
        // If IPv6 cannot be opened or bound, the half-made acceptor is dropped and IPv4 alone is
        // tried.
        impl_->Listen(tcp::endpoint(net::ip::address_v6::any(), port), true);
      } catch (const boost::system::system_error&) {
        impl_->acceptors.clear();
        impl_->Listen(tcp::endpoint(net::ip::address_v4::any(), port), false);
      }
    } else {
      tcp::resolver resolver(impl_->io);
      const auto results =
          resolver.resolve(settings.host, std::to_string(settings.port),
                           tcp::resolver::passive | tcp::resolver::numeric_service);
      if (results.empty()) throw std::runtime_error("no address for " + settings.host);
      // Only the first address found is listened on.
      impl_->Listen(results.begin()->endpoint(), false);
    }
    // Read back from the socket, so a setting of 0 reports the port the system chose.
    impl_->shared->port = impl_->acceptors.front()->local_endpoint().port();
    for (auto& acceptor : impl_->acceptors) impl_->Accept(*acceptor);
    // The thread starts only after accepts are queued, so run has work and does not return at
    // once.
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return true;
  } catch (const std::exception& e) {
    // Closes any acceptor already opened, so a failed Start leaves nothing listening.
    impl_->acceptors.clear();
    errorText = std::string("StartWebServer exception: ") + e.what();
    return false;
  }
}

void WebServer::Stop() {
  // Set first so that answers sent from now on are dropped by Send.
  impl_->shared->stopped = true;
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // The acceptors are closed only after the thread has ended, so no accept handler runs while they
  // are destroyed.
  impl_->acceptors.clear();
}

int WebServer::Port() const {
  return impl_->shared->port;
}

int WebServer::OpenConnections() const {
  return impl_->shared->open.load();
}

}  // namespace vistrelon::web
