// What probe and record print about a camera that drops: "disconnected: <reason>;
// reconnecting in N s" for every try the session schedules, and "connected" when a try brings
// the camera back. A command's own listener derives from it and adds what it needs.
#pragma once

#include "engine/session/CameraSession.h"

namespace cli {

class ReconnectionPrinter : public vistrelon::CameraSession::Listener {
 public:
  void OnReconnectScheduled(const vistrelon::EndInfo& end, std::chrono::seconds delay) override;
  // Calls StatusChanged first, then prints "connected" for a camera that is back.
  void OnStatus(vistrelon::SessionStatus status) final;

 protected:
  virtual void StatusChanged(vistrelon::SessionStatus /*status*/) {}

 private:
  bool dropped_ = false;
};

}  // namespace cli
