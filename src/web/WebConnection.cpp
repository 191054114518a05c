/*
 * Drives one client socket through a chain of asynchronous callbacks, each holding the connection
 * alive through shared_from_this. The first bytes decide TLS or plain HTTP: TLS is handshaken and
 * its requests are read and dispatched, while a plain request gets only a redirect and a close.
 * Dispatch turns the parsed request into a WebRequest and hands it to the shared handler, whose
 * reply is posted back onto this connection's executor. Send writes the answer, or hands the
 * stream to LiveSocket for a WebSocket. After the write, the connection closes or starts the next
 * request. ConnectionShared counts open connections and carries the limits and the stopped flag.
 */
#include "web/WebConnection.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>

#include "web/LiveSocket.h"
#include "web/RequestTarget.h"

namespace vistrelon::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {

// An absent header comes back as an empty string, so callers cannot tell it from an empty one.
std::string HeaderText(const http::request<http::string_body>& request, http::field field) {
  const auto it = request.find(field);
  return it == request.end() ? std::string() : std::string(it->value());
}

// What the page's answers carry whatever they are: no framing, no referrer, no script but the
// page's own files, no guessing of types.
void AddStandardHeaders(http::response<http::string_body>& response, bool api) {
  response.set("Content-Security-Policy",
               "default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; "
               "object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'");
  response.set("X-Frame-Options", "DENY");
  response.set("Referrer-Policy", "no-referrer");
  response.set("X-Content-Type-Options", "nosniff");
  // Only answers whose target starts with /api/ are kept out of caches; page files may still be
  // cached.
  if (api) response.set(http::field::cache_control, "no-store");
}

}  // namespace

WebConnection::WebConnection(net::ip::tcp::socket socket, net::ssl::context& tls,
                             std::shared_ptr<ConnectionShared> shared)
    : stream_(std::move(socket), tls), shared_(std::move(shared)) {
  // The count rises here and falls only in the destructor, which runs when the last pending
  // callback releases its shared_ptr; the server compares it with its connection limit before
  // accepting.
  ++shared_->open;
  beast::error_code ec;
  const auto remote = Tcp().socket().remote_endpoint(ec);
  // If the address cannot be read, peer_ stays empty, and so does every request's peer.
  if (!ec) peer_ = remote.address().to_string();
}

WebConnection::~WebConnection() {
  --shared_->open;
}

beast::tcp_stream& WebConnection::Tcp() {
  return stream_.next_layer();
}

void WebConnection::Start() {
  // The head timer also covers TLS detection and the handshake, so a client that connects and
  // sends nothing is cut off after headSeconds.
  Tcp().expires_after(std::chrono::seconds(shared_->limits.headSeconds));
  // The bytes read to detect TLS stay in buffer_. They are the start of either a TLS hello or a
  // plain HTTP request, and neither is lost.
  beast::async_detect_ssl(
      Tcp(), buffer_,
      [self = shared_from_this()](beast::error_code ec, bool tls) { self->OnDetected(ec, tls); });
}

void WebConnection::OnDetected(beast::error_code ec, bool tls) {
  if (ec) return Close();
  tls_ = tls;
  // Plain connections still read a head, but OnHead answers them only with a redirect.
  if (!tls) return ReadHead();
  // The bytes detection already read are handed to the handshake, which reports how many it used.
  stream_.async_handshake(net::ssl::stream_base::server, buffer_.data(),
                          [self = shared_from_this()](beast::error_code ec, std::size_t used) {
                            self->OnHandshake(ec, used);
                          });
}

void WebConnection::OnHandshake(beast::error_code ec, std::size_t used) {
  if (ec) return Close();
  // Only the handshake's bytes are dropped, so any request bytes that followed stay for the head.
  buffer_.consume(used);
  ReadHead();
}

void WebConnection::WaitForRequest() {
  // Silence between requests may last longer than a request's head may take once begun.
  Tcp().expires_after(std::chrono::seconds(shared_->limits.idleSeconds));
  // Waiting for one chunk first lets the longer idle timer run until the client's first byte;
  // ReadHead then resets the timer to the head limit.
  stream_.async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->Close();
                            self->buffer_.commit(n);
                            self->ReadHead();
                          });
}

void WebConnection::ReadHead() {
  // A fresh parser for each request, so parser_ always describes the request being answered.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(shared_->limits.headerBytes));
  parser_->body_limit(shared_->limits.bodyBytes);
  Tcp().expires_after(std::chrono::seconds(shared_->limits.headSeconds));
  auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); };
  // Plain connections read from the TCP layer under the TLS stream, since nothing was negotiated.
  if (tls_)
    http::async_read_header(stream_, buffer_, *parser_, std::move(done));
  else
    http::async_read_header(Tcp(), buffer_, *parser_, std::move(done));
}

void WebConnection::OnHead(beast::error_code ec) {
  if (ec == http::error::header_limit)
    return Send(WebAnswer::Text(431, "Request header fields too large\n"), true);
  if (ec == http::error::body_limit)
    return Send(WebAnswer::Text(413, "Request body too large\n"), true);
  // A client that went away, timed out or reset gets no answer at all.
  if (ec == http::error::end_of_stream || ec == net::error::eof || ec == beast::error::timeout ||
      ec == net::error::operation_aborted || ec == net::error::connection_reset)
    return Close();
  if (ec) return Send(WebAnswer::Text(400, "Bad request\n"), true);
  // A plain request is redirected before its body is read, and Send then closes because tls_ is
  // false.
  if (!tls_) return Redirect();
  // The declared length is checked before any body is read. For example, with a limit of 1000
  // bytes, a Content-Length of 1001 gets 413 at once.
  const auto length = parser_->content_length();
  if (length && *length > shared_->limits.bodyBytes)
    return Send(WebAnswer::Text(413, "Request body too large\n"), true);
  // A request with no body is complete once its head is read.
  if (parser_->is_done()) return Dispatch();
  auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); };
  // Continues the same parser, starting with whatever body bytes are already in buffer_.
  http::async_read(stream_, buffer_, *parser_, std::move(done));
}

void WebConnection::OnBody(beast::error_code ec) {
  if (ec == http::error::body_limit)
    return Send(WebAnswer::Text(413, "Request body too large\n"), true);
  if (ec == beast::error::timeout || ec == net::error::eof || ec == http::error::end_of_stream)
    return Close();
  if (ec) return Send(WebAnswer::Text(400, "Bad request\n"), true);
  Dispatch();
}

void WebConnection::Redirect() {
  const auto& head = parser_->get();
  std::string host = HeaderText(head, http::field::host);
  // Only a name or address with a port goes into the address: nothing a client sent may make
  // it point elsewhere than a host of its choosing.
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
        c != '[' && c != ']')
      host.clear();
  if (host.empty()) host = "localhost:" + std::to_string(shared_->port);
  std::string path, query;
  const std::string target(head.target());
  const std::string location =
      "https://" + host + (RequestTarget::Split(target, path, query) ? target : "/");
  WebAnswer answer = WebAnswer::Text(308, "This page is served over HTTPS: " + location + "\n");
  answer.headers.emplace_back("Location", location);
  Send(std::move(answer), true);
}

void WebConnection::Dispatch() {
  const auto& message = parser_->get();
  // Remembered for Send, which closes after the answer when the client did not ask to keep the
  // connection.
  requestKeepAlive_ = message.keep_alive();
  WebRequest request;
  request.method = std::string(message.method_string());
  request.host = HeaderText(message, http::field::host);
  request.origin = HeaderText(message, http::field::origin);
  request.cookie = HeaderText(message, http::field::cookie);
  request.authorization = HeaderText(message, http::field::authorization);
  request.contentType = HeaderText(message, http::field::content_type);
  request.body = message.body();
  request.peer = peer_;
  request.webSocket = beast::websocket::is_upgrade(message);
  // A target that Split refuses gets a 400 and a close; the handler never sees it.
  if (!RequestTarget::Split(std::string(message.target()), request.path, request.query))
    return Send(WebAnswer::Text(400, "Bad request\n"), true);
  // The answer may come from another thread: it is sent from this connection's own.
  auto reply = [self = shared_from_this()](WebAnswer answer) {
    // Posting keeps every use of stream_ and parser_ on the connection's own strand, and the
    // captured self keeps the connection alive until the handler answers.
    net::post(self->Tcp().get_executor(), [self, answer = std::move(answer)]() mutable {
      self->Send(std::move(answer), false);
    });
  };
  // Nothing more is read until reply runs, so one connection's requests are answered strictly in
  // turn.
  shared_->handler(std::move(request), std::move(reply));
}

void WebConnection::Send(WebAnswer answer, bool close) {
  // Once the server is stopping, answers that arrive late are dropped.
  if (shared_->stopped) return;
  // Only a TLS connection with a parsed request can become a live stream. The stream and the
  // parsed upgrade request move to LiveSocket, this object starts nothing more, and it ends when
  // its last reference drops.
  if (answer.live && parser_ && tls_) {
    // From here on the connection is the view's live stream.
    std::make_shared<LiveSocket>(std::move(stream_), std::move(answer.live),
                                 std::move(answer.state), shared_)
        ->Start(parser_->release());
    return;
  }
  auto response = std::make_shared<Response>();
  response->version(11);
  response->result(static_cast<unsigned>(answer.status));
  response->set(http::field::content_type, answer.contentType);
  for (const auto& [name, value] : answer.headers) response->set(name, value);
  const bool api = parser_ && std::string(parser_->get().target()).rfind("/api/", 0) == 0;
  AddStandardHeaders(*response, api);
  response->body() = std::move(answer.body);
  // The connection closes after this answer when the caller asks, when the client did not keep it
  // alive, or when it is plain HTTP.
  close = close || !requestKeepAlive_ || !tls_;
  response->keep_alive(!close);
  response->prepare_payload();
  if (parser_ && parser_->get().method() == http::verb::head) {
    // The length a GET would have, and no body.
    const auto length = response->body().size();
    response->body().clear();
    // Set after clearing so the header keeps the GET length, for example 1234 for a 1234-byte
    // page, while no body follows.
    response->content_length(length);
  }
  // The async write only refers to the message, so the member keeps it alive until OnWritten.
  response_ = response;
  Tcp().expires_after(std::chrono::seconds(shared_->limits.writeSeconds));
  auto done = [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
    self->OnWritten(ec, close);
  };
  if (tls_)
    http::async_write(stream_, *response, std::move(done));
  else
    http::async_write(Tcp(), *response, std::move(done));
}

void WebConnection::OnWritten(beast::error_code ec, bool close) {
  // The previous message is released before the next request can build its own.
  response_.reset();
  if (ec || close) return Close();
  // A client may send its next request before the answer: what is read already goes first.
  if (buffer_.size() > 0) return ReadHead();
  WaitForRequest();
}

void WebConnection::Close() {
  beast::error_code ignored;
  // The first Close on a TLS connection starts the shutdown and clears tls_, so a later Close goes
  // straight to closing the socket; the 2-second timer bounds a client that never replies.
  if (tls_ && Tcp().socket().is_open()) {
    // A short, polite end of the TLS session; the socket closes whatever the client does.
    Tcp().expires_after(std::chrono::seconds(2));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      self->Tcp().socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
      self->Tcp().close();
    });
    tls_ = false;
    return;
  }
  // Plain connections, or sockets already closed, end at once with no TLS exchange.
  Tcp().socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  Tcp().close();
}

}  // namespace vistrelon::web
