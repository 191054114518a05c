// An enabled view that no recorder records, shown on the web page while someone watches: its
// own connection to the camera feeding the view's live stream, nothing written. The recorder
// opens it when a viewer comes and closes it 10 s after the last one left.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/session/CameraSession.h"
#include "recorder/LiveFeed.h"
#include "recorder/ViewRecorder.h"

namespace recorder {

class LiveOnlyView : private vistrelon::CameraSession::Listener {
 public:
  LiveOnlyView(const RecorderContext& context, std::string key, std::string description,
               std::string url, std::shared_ptr<vistrelon::LiveChannel> channel);
  ~LiveOnlyView() override;
  LiveOnlyView(const LiveOnlyView&) = delete;
  LiveOnlyView& operator=(const LiveOnlyView&) = delete;

  const std::string& Url() const { return url_; }
  // Whether a viewer watched within the last 10 s (nowMs: the recorder's clock).
  bool Wanted(std::int64_t nowMs);
  // Connected, or trying again after a drop.
  std::string State() const;

 private:
  void OnEncodedFrame(const vistrelon::EncodedFrame& frame) override;
  void OnReconnectScheduled(const vistrelon::EndInfo& end, std::chrono::seconds delay) override;

  std::string url_;
  std::shared_ptr<vistrelon::LiveChannel> channel_;
  std::int64_t lastWatchedMs_;
  // Before the session whose reader thread feeds it.
  LiveFeed feed_;
  vistrelon::CameraSession session_;
};

}  // namespace recorder
