// A camera session owned by the test's own thread through an engine event loop, recording what
// its owner is told: status codes, pictures with their sizes, and the tries it schedules.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"

namespace testsupport {

struct SessionOwner : vistrelon::CameraSession::Listener {
  explicit SessionOwner(bool autoReconnect = true)
      : loop(std::make_shared<vistrelon::EventLoop>()),
        session(loop, vistrelon::CameraSession::Options{{}, autoReconnect}, this) {}
  void OnStatus(vistrelon::SessionStatus status) override { statuses.push_back(status); }
  void OnPicture(vistrelon::Image& p) override {
    ++pictures;
    sizes.insert({p.width, p.height});
    cameraSizes.insert({session.CameraWidth(), session.CameraHeight()});
  }
  void OnEncodedFrame(const vistrelon::EncodedFrame& frame) override {
    if (onEncodedFrame) onEncodedFrame(frame);
  }
  void OnReconnectScheduled(const vistrelon::EndInfo& end, std::chrono::seconds delay) override {
    delays.push_back(static_cast<int>(delay.count()));
    reasons.push_back(end.reason);
  }
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return loop->RunUntil(done, limit);
  }
  void RunFor(std::chrono::milliseconds duration) { loop->RunFor(duration); }
  // Whether the last status code told is this one.
  bool Told(vistrelon::SessionStatus status) const {
    return !statuses.empty() && statuses.back() == status;
  }
  // Starts an MJPG capture "cap100" of the stream "Gate" into the folder, with limits far
  // beyond any test's length.
  vistrelon::CaptureStartResult StartMjpgCapture(const std::string& folder,
                                                 int framesPerSecond = 10) {
    vistrelon::TCaptureParamsRec params;
    params.folder = folder;
    params.captureName = "cap100";
    params.codec = "MJPG";
    params.quality = 5000;
    params.framesPerSecond = framesPerSecond;
    params.secondsDivisor = 1;
    params.maxDuration = 1800000;
    params.maxFileSize = 2000000000;
    params.streamName = "Gate";
    return session.StartCapture(params);
  }
  // Waits for n more pictures.
  bool Pictures(int n) {
    const int until = pictures + n;
    return RunUntil([&] { return pictures >= until; });
  }

  // Each frame as the camera sent it, when a test wants them.
  std::function<void(const vistrelon::EncodedFrame&)> onEncodedFrame;
  std::shared_ptr<vistrelon::EventLoop> loop;
  vistrelon::CameraSession session;
  int pictures = 0;
  std::vector<vistrelon::SessionStatus> statuses;
  std::vector<int> delays;
  std::vector<vistrelon::EndReason> reasons;
  std::set<std::pair<int, int>> sizes;        // of the pictures as shown
  std::set<std::pair<int, int>> cameraSizes;  // as the camera sent them
};

}  // namespace testsupport
