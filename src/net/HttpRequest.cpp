/*
 * Wraps one easy handle in its own multi handle, so that a request can be sent and its body read
 * in pieces with a time limit on each wait. Send adds the handle again and pumps until data
 * arrives or the transfer ends. Read hands out bytes from pending_ and pumps again only when it is
 * empty. Close may come from another thread: it sets an atomic flag and wakes the poll, and Pump
 * checks that flag on each pass. failure_ tells whether a false meant a time-out, a network error
 * or a close.
 */
#include "net/HttpRequest.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vistrelon {

HttpRequest::HttpRequest(const InternetConnection& connection, const std::string& object) {
  EnsureCurlInitialized();
  multi_.reset(curl_multi_init());
  easy_.reset(curl_easy_init());
  if (!multi_ || !easy_) throw std::runtime_error("There is not enough memory to open a request.");
  std::string target = object;
  if (target.empty() || target.front() != '/') target.insert(target.begin(), '/');
  std::string host = connection.host;
  // A host holding a colon is taken as a bare IPv6 address and bracketed, so fe80::1 becomes
  // [fe80::1].
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const std::string url = std::string(connection.secure ? "https://" : "http://") + host + ":" +
                          std::to_string(connection.port) + target;
  CurlTransfer transfer;
  transfer.url = url;
  if (connection.root) {
    transfer.userAgent = connection.root->agent;
    transfer.directAccess = connection.root->directAccess;
  } else {
    // Without a root, no agent is set and the system's proxy variables apply.
    transfer.directAccess = false;
  }
  transfer.userName = connection.userName;
  transfer.password = connection.password;
  transfer.keepAlive = true;
  transfer.write = &HttpRequest::OnWrite;
  transfer.writeData = this;
  transfer.errorBuffer = errorBuffer_;
  SetCurlTransfer(easy_.get(), transfer);
}

HttpRequest::~HttpRequest() {
  if (added_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

std::size_t HttpRequest::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
  auto* r = static_cast<HttpRequest*>(self);
  // Once every pending byte has been read, the buffer is emptied before appending, so it does not
  // grow without bound over a long stream; unread bytes are kept.
  if (r->pendingPos_ > 0 && r->pendingPos_ == r->pending_.size()) {
    r->pending_.clear();
    r->pendingPos_ = 0;
  }
  r->pending_.append(data, size * count);
  return size * count;
}

void HttpRequest::Close() {
  if (closed_.exchange(true)) return;
  if (multi_) curl_multi_wakeup(multi_.get());
}

// Returns true as soon as unread data exists or the transfer has ended, whatever its result. It
// polls for at most one second at a time, so a Close is seen within that time. With 300 ms left it
// polls for 301 ms, then reports a time-out.
bool HttpRequest::Pump(std::chrono::steady_clock::time_point deadline) {
  while (!closed_.load()) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(multi_.get(), &running);
    if (mc != CURLM_OK) {
      lastError_ = curl_multi_strerror(mc);
      failure_ = Failure::Network;
      return false;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = msg->data.result;
        if (result_ != CURLE_OK)
          lastError_ = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result_);
      }
    }
    if (pendingPos_ < pending_.size() || done_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      lastError_ = "No data from the host within the time limit.";
      failure_ = Failure::TimedOut;
      return false;
    }
    const auto wait = std::min<long long>(
        1000, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  }
  lastError_ = "The request was closed.";
  failure_ = Failure::Closed;
  return false;
}

void HttpRequest::NoteTransferFailure() {
  failure_ = result_ == CURLE_OPERATION_TIMEDOUT ? Failure::TimedOut : Failure::Network;
}

// The handle is removed and added again, which restarts the transfer with the same options. A
// failed transfer found while pumping is classed by NoteTransferFailure.
bool HttpRequest::Send() {
  failure_ = Failure::None;
  if (closed_.load()) {
    failure_ = Failure::Closed;
    return false;
  }
  if (added_) curl_multi_remove_handle(multi_.get(), easy_.get());
  added_ = false;
  pending_.clear();
  pendingPos_ = 0;
  done_ = false;
  result_ = CURLE_OK;
  errorBuffer_[0] = 0;
  if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
    failure_ = Failure::Network;
    return false;
  }
  added_ = true;
  if (!Pump(std::chrono::steady_clock::now() + idleLimit_)) return false;
  if (done_ && result_ != CURLE_OK) {
    NoteTransferFailure();
    return false;
  }
  return true;
}

int HttpRequest::StatusCode() const {
  long code = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
  return static_cast<int>(code);
}

bool HttpRequest::Read(std::uint8_t* buffer, std::size_t max, std::size_t& n) {
  n = 0;
  failure_ = Failure::None;
  // Pump runs only when no byte is waiting and the transfer has not finished.
  if (pendingPos_ >= pending_.size() && !done_) {
    if (!Pump(std::chrono::steady_clock::now() + idleLimit_)) return false;
  }
  if (closed_.load()) {
    failure_ = Failure::Closed;
    return false;
  }
  if (pendingPos_ < pending_.size()) {
    n = std::min(max, pending_.size() - pendingPos_);
    std::memcpy(buffer, pending_.data() + pendingPos_, n);
    pendingPos_ += n;
    return true;
  }
  // After a completed transfer with no bytes left, true with n of 0 marks the end of the body.
  if (done_ && result_ == CURLE_OK) return true;
  NoteTransferFailure();
  return false;
}

}  // namespace vistrelon
