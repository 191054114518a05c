// One client's connection to the web server: TLS or a plain request to redirect, then requests
// read within the limits and answered in turn, on the server's thread.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>

#include "web/WebServer.h"

namespace vistrelon::web {

// What every connection of one server shares.
struct ConnectionShared {
  WebServer::Handler handler;
  WebLimits limits;
  int port = 0;
  std::atomic<int> open{0};
  std::atomic<bool> stopped{false};
};

class WebConnection : public std::enable_shared_from_this<WebConnection> {
 public:
  WebConnection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                std::shared_ptr<ConnectionShared> shared);
  ~WebConnection();
  WebConnection(const WebConnection&) = delete;
  WebConnection& operator=(const WebConnection&) = delete;

  void Start();

 private:
  using Request = boost::beast::http::request<boost::beast::http::string_body>;
  using Response = boost::beast::http::response<boost::beast::http::string_body>;

  void OnDetected(boost::beast::error_code ec, bool tls);
  void OnHandshake(boost::beast::error_code ec, std::size_t used);
  void WaitForRequest();
  void ReadHead();
  void OnHead(boost::beast::error_code ec);
  void OnBody(boost::beast::error_code ec);
  void Dispatch();
  void Redirect();
  // Answers and, for a broken request, closes afterwards.
  void Send(WebAnswer answer, bool close);
  void OnWritten(boost::beast::error_code ec, bool close);
  void Close();
  boost::beast::tcp_stream& Tcp();

  boost::asio::ssl::stream<boost::beast::tcp_stream> stream_;
  std::shared_ptr<ConnectionShared> shared_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<Response> response_;
  std::string peer_;
  bool tls_ = false;
  bool requestKeepAlive_ = false;
};

}  // namespace vistrelon::web
