// A GET request on an HTTP connection that can be sent again and again (keep-alive) and whose
// answer is read in small blocks. Reads block until data arrives, the answer ends, the idle
// limit passes or another thread closes the request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/CurlHandles.h"
#include "net/InternetHandles.h"

namespace vistrelon {

class HttpRequest : public InternetObject {
 public:
  // Why the last Send or Read failed.
  enum class Failure {
    None,
    Closed,    // another thread closed the request
    TimedOut,  // no connection, or no data, within the time limit
    Network,   // refused, unreachable, reset, or a broken answer
  };

  // object: path and query sent in the request line; a relative object gets a leading "/".
  HttpRequest(const InternetConnection& connection, const std::string& object);
  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Longest wait for the first byte of an answer and between two reads that deliver data.
  void SetIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }

  // Sends (or sends again) the request and waits until the answer's body starts, the answer
  // ends, or the request fails. False on a network failure, a time-out or a close.
  bool Send();

  // Status code of the answer being read; 0 before one arrived.
  int StatusCode() const;

  // Reads at most max bytes. True with n = 0 when the answer is complete.
  bool Read(std::uint8_t* buffer, std::size_t max, std::size_t& n);

  // Text of the last failure (libcurl's), for diagnostics.
  const std::string& LastError() const { return lastError_; }
  Failure LastFailure() const { return failure_; }

  void Close() override;

 private:
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
  // Drives the transfer until data is pending, the transfer is done, the deadline passes or
  // the request is closed. True when data is pending or the transfer is done.
  bool Pump(std::chrono::steady_clock::time_point deadline);
  // The failure of a transfer that libcurl ended with an error.
  void NoteTransferFailure();

  CurlMulti multi_;
  CurlEasy easy_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  std::string pending_;
  std::size_t pendingPos_ = 0;
  bool added_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  std::string lastError_;
  Failure failure_ = Failure::None;
  std::chrono::milliseconds idleLimit_{30000};
  std::atomic<bool> closed_{false};
};

}  // namespace vistrelon
