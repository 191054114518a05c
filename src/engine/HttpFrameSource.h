// Pictures from an HTTP camera: a GET request sent again and again (keep-alive) over libcurl,
// its answer read in small blocks, JPEG images cut out of it and decoded here on the reader
// thread. One reader serves both kinds of camera URL: an endless multipart answer is read
// continuously, a URL that answers with one picture is asked again when its answer ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "engine/source/FrameSource.h"
#include "engine/source/StreamLimits.h"
#include "engine/source/StreamStats.h"
#include "net/InternetHandles.h"

namespace vistrelon {

class HttpFrameSource : public FrameSource {
 public:
  // stats: the connection's counters (bytes, requests, the last status); may be null.
  explicit HttpFrameSource(std::shared_ptr<StreamStats> stats);
  ~HttpFrameSource() override;

  // ConnectToURL and the request; its failure texts as they are ("ConnectToURL exception:
  // ...", or the request's own text).
  bool Prepare(const std::string& url, const StreamLimits& limits,
               std::shared_ptr<const DecodeWish> wish, std::string& errorText) override;
  EndInfo Run(FrameSink& sink) override;
  void Interrupt() override;

  const std::string& URLPath() const { return urlPath_; }
  const std::string& ExtraInfo() const { return extraInfo_; }

  // How long to wait before asking again after an answer that held no complete picture:
  // 100 ms, doubling up to 2 s; none after an answer with a picture.
  static std::chrono::milliseconds NextPause(std::chrono::milliseconds previous);

 private:
  // Waits, unless Interrupt comes first (false then).
  bool Pause(std::chrono::milliseconds duration);
  EndInfo Failed(EndReason reason, int status, const std::string& detail) const;
  EndInfo RequestFailed(bool answerEnded, int status) const;

  std::shared_ptr<StreamStats> stats_;
  StreamLimits limits_;
  std::shared_ptr<const DecodeWish> wish_;
  InternetHandle internetHandle_;
  ConnectionHandle connectionHandle_;
  RequestHandle requestHandle_;
  std::string urlPath_;
  std::string extraInfo_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
};

}  // namespace vistrelon
