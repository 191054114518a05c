// What a camera session knows about a connection that the camera or the network ended, for
// the owner to show.
#pragma once

#include <chrono>

#include "engine/source/FrameSource.h"
#include "services/Utilities.h"

namespace vistrelon {

enum class OutageState {
  None,     // live, connecting for the first time, or ended by the user
  Waiting,  // dropped; the next try starts at retryAt
  Trying,   // dropped; a try is under way and no picture has come yet
  GaveUp,   // dropped for a reason no retry mends (a refused login)
};

struct Outage {
  OutageState state = OutageState::None;
  EndInfo end;  // why the last connection ended
  std::chrono::steady_clock::time_point retryAt{};
  std::chrono::seconds delay{0};  // the wait before the current or next try
  bool hadPicture = false;        // a picture came since the user connected
  DateTime lastPicture{};         // when the last one came
};

}  // namespace vistrelon
