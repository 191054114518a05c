// When to look for an ONVIF view's camera at another address (a new one from DHCP): once the
// camera has been away for "Onvif"/"RediscoverSeconds" (60 s), one search at a time, and not
// again for five minutes. The owner (a tile, the recorder) asks every second or so and runs the
// search (FindOnvifViewMove) off its thread; the addresses probed directly beside multicast are
// those of "Onvif"/"ProbeAddresses". Plain data, no thread of its own.
#pragma once

#include <chrono>
#include <string>

#include "data/camera/CameraDb.h"
#include "shared/OnvifViewMove.h"

namespace vistrelon {

class OnvifMoveSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // A view worth watching: it keeps an ONVIF address and an endpoint reference.
  static bool Watched(const TCameraViewRec& view);
  // The search as the settings say: multicast and the probe addresses.
  static OnvifViewSearch SearchFromSettings();

  // Whether a search begins now (away: the camera is away now); a search due counts as begun
  // until Finished. The wait is read from the settings while the camera is away.
  bool Due(bool away, Clock::time_point now);
  void Finished() { searching_ = false; }
  bool Searching() const { return searching_; }
  // The camera was found at its new address, or the view changed: everything starts again.
  void Reset();

 private:
  Clock::time_point awaySince_{};
  Clock::time_point lastSearch_{};
  bool searched_ = false;
  bool searching_ = false;
};

// The line the log gets when a view's camera was found at its new address.
std::string OnvifMovedText(const std::string& description, const std::string& address);

}  // namespace vistrelon
