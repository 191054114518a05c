#include "web/LiveSocket.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "web/JsonText.h"

namespace vistrelon::web {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;

namespace {

constexpr std::size_t kMostQueuedBytes = 2 * 1024 * 1024;
constexpr auto kStalled = std::chrono::seconds(30);

}  // namespace

LiveSocket::LiveSocket(TlsStream&& stream, std::shared_ptr<LiveChannel> channel,
                       std::function<std::string()> state, std::shared_ptr<ConnectionShared> shared)
    : ws_(std::move(stream)),
      channel_(std::move(channel)),
      state_(std::move(state)),
      shared_(std::move(shared)),
      timer_(ws_.get_executor()) {
  // Counted among the server's connections as long as it lives.
  ++shared_->open;
}

LiveSocket::~LiveSocket() {
  --shared_->open;
}

void LiveSocket::Start(beast::http::request<beast::http::string_body> request) {
  // The WebSocket's own time-outs (pings to a silent viewer) take over from the request's.
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // A viewer has nothing to say but closing: its messages are small or refused.
  ws_.read_message_max(4096);
  ws_.binary(true);
  ws_.async_accept(request,
                   [self = shared_from_this()](beast::error_code ec) { self->OnAccepted(ec); });
}

void LiveSocket::OnAccepted(beast::error_code ec) {
  if (ec) return Close();
  std::weak_ptr<LiveSocket> weak = shared_from_this();
  subscription_ = channel_->Subscribe([weak] {
    // On the camera's thread: one post at a time, nothing else.
    const auto self = weak.lock();
    if (!self || self->pumpPosted_.exchange(true)) return;
    net::post(self->ws_.get_executor(), [self] {
      self->pumpPosted_ = false;
      self->Pump();
    });
  });
  SendState();
  Pump();
  ReadLoop();
  Tick();
}

void LiveSocket::ReadLoop() {
  ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return self->Close();
    self->incoming_.clear();
    self->ReadLoop();
  });
}

void LiveSocket::Tick() {
  timer_.expires_after(std::chrono::seconds(1));
  timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->closed_) return;
    if (self->writing_ && std::chrono::steady_clock::now() - self->writeStarted_ > kStalled)
      return self->Close();
    self->SendState();
    self->Tick();
  });
}

void LiveSocket::SendState() {
  const std::string state = state_ ? state_() : std::string();
  if (state == lastState_) return;
  lastState_ = state;
  Queue(std::make_shared<const std::string>(
            "{\"type\":\"state\",\"state\":" + JsonText::Quoted(state) + "}"),
        true);
  Write();
}

void LiveSocket::PumpPicture() {
  const LivePicture picture = channel_->Picture();
  if (!picture.jpeg || picture.number == lastPicture_) return;
  lastPicture_ = picture.number;
  // Only the newest picture is worth sending.
  std::erase_if(queue_, [](const Message& m) { return m.picture; });
  queuedBytes_ = 0;
  for (const auto& m : queue_) queuedBytes_ += m.bytes->size();
  static const auto header = std::make_shared<const std::string>("{\"type\":\"jpeg\"}");
  Queue(header, true, true);
  Queue(picture.jpeg, false, true);
}

void LiveSocket::Pump() {
  if (closed_) return;
  PumpPicture();
  Write();
  const LiveRead read = channel_->Read(next_);
  if (read.next == 0) {
    // No key frame to start from yet: the next fragment says when.
    next_ = 0;
    return;
  }
  for (const auto& fragment : read.fragments) {
    if (queuedBytes_ > kMostQueuedBytes) {
      // Too far behind: what waits goes, and the viewer goes on from the next key frame.
      std::erase_if(queue_, [](const Message& m) { return !m.text || m.picture; });
      queuedBytes_ = 0;
      for (const auto& m : queue_) queuedBytes_ += m.bytes->size();
      next_ = 0;
      lastInit_.reset();
      return;
    }
    if (fragment.init && fragment.init->bytes != lastInit_) {
      lastInit_ = fragment.init->bytes;
      Queue(std::make_shared<const std::string>(
                "{\"type\":\"init\",\"mime\":" + JsonText::Quoted(fragment.init->mimeType) +
                ",\"width\":" + std::to_string(fragment.init->width) +
                ",\"height\":" + std::to_string(fragment.init->height) + "}"),
            true);
      Queue(fragment.init->bytes, false);
    }
    Queue(fragment.bytes, false);
  }
  next_ = read.next;
  Write();
}

void LiveSocket::Queue(std::shared_ptr<const std::string> bytes, bool text, bool picture) {
  queuedBytes_ += bytes->size();
  queue_.push_back({std::move(bytes), text, picture});
}

void LiveSocket::Write() {
  if (writing_ || closed_ || queue_.empty()) return;
  writing_ = true;
  writeStarted_ = std::chrono::steady_clock::now();
  // Held apart while on the wire: a viewer that falls behind drops what waits, never this.
  inFlight_ = std::move(queue_.front());
  queue_.pop_front();
  queuedBytes_ -= std::min(queuedBytes_, inFlight_.bytes->size());
  ws_.text(inFlight_.text);
  ws_.async_write(net::buffer(*inFlight_.bytes),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    self->writing_ = false;
                    self->inFlight_ = {};
                    if (ec) return self->Close();
                    self->Write();
                  });
}

void LiveSocket::Close() {
  if (closed_) return;
  closed_ = true;
  subscription_ = {};
  timer_.cancel();
  queue_.clear();
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
  beast::get_lowest_layer(ws_).close();
}

}  // namespace vistrelon::web
