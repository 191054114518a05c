// One viewer's live stream over a WebSocket: the view's initialisation segment (each time the
// camera's parameters change, after a text message naming its type), then one fragment per
// message from the newest key frame on, and a text message at each change of the view's state.
// A view the browser cannot play so gets JPEG pictures instead, each after the text message
// {"type":"jpeg"}; a picture still waiting to be sent is replaced by a newer one.
// A viewer too slow to take it all (over 2 MB waiting) skips to the next key frame; one whose
// writes stall for 30 s is closed. The camera's thread only posts to this one's.
#pragma once

#include <atomic>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/live/LiveChannel.h"
#include "web/WebConnection.h"

namespace vistrelon::web {

class LiveSocket : public std::enable_shared_from_this<LiveSocket> {
 public:
  using TlsStream = boost::asio::ssl::stream<boost::beast::tcp_stream>;

  LiveSocket(TlsStream&& stream, std::shared_ptr<LiveChannel> channel,
             std::function<std::string()> state, std::shared_ptr<ConnectionShared> shared);
  ~LiveSocket();
  LiveSocket(const LiveSocket&) = delete;
  LiveSocket& operator=(const LiveSocket&) = delete;

  // Answers the upgrade request and starts sending.
  void Start(boost::beast::http::request<boost::beast::http::string_body> request);

 private:
  struct Message {
    std::shared_ptr<const std::string> bytes;
    bool text = false;
    bool picture = false;
  };

  void OnAccepted(boost::beast::error_code ec);
  void ReadLoop();
  void Tick();
  // Takes what the channel has since the last fragment sent.
  void Pump();
  void Queue(std::shared_ptr<const std::string> bytes, bool text, bool picture = false);
  void PumpPicture();
  void SendState();
  void Write();
  void Close();

  boost::beast::websocket::stream<TlsStream> ws_;
  std::shared_ptr<LiveChannel> channel_;
  std::function<std::string()> state_;
  std::shared_ptr<ConnectionShared> shared_;
  boost::asio::steady_timer timer_;
  boost::beast::flat_buffer incoming_;
  LiveChannel::Subscription subscription_;
  std::atomic<bool> pumpPosted_{false};
  std::deque<Message> queue_;
  Message inFlight_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point writeStarted_{};
  std::uint64_t next_ = 0;  // the channel's next fragment to send; 0: join at a key frame
  std::shared_ptr<const std::string> lastInit_;
  std::string lastState_;
  std::uint64_t lastPicture_ = 0;
};

}  // namespace vistrelon::web
