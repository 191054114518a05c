// The newest picture of a live stream at its full size as JPEG, for a snapshot asked of the web
// page: H.264 decoded from the channel's fragments since the newest key frame, H.265 from the
// frames it keeps since then, MJPEG the newest picture as the camera sent it. The decoding holds
// one of the process's conversion slots.
#pragma once

#include <chrono>
#include <string>

#include "engine/live/ConversionSlots.h"
#include "engine/live/LiveChannel.h"

namespace vistrelon {

class LiveSnapshot {
 public:
  enum class Result {
    Made,
    NoPicture,  // nothing to decode yet, or nothing decoded of it (problem says why)
    Busy,       // no conversion slot came free within the wait
  };

  static Result Make(const LiveChannel& channel, ConversionSlots& slots,
                     std::chrono::milliseconds wait, std::string& jpeg, std::string& problem);
};

}  // namespace vistrelon
