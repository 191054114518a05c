// When a camera connection that ended is tried again, and after how long.
#pragma once

#include <chrono>

#include "engine/source/FrameSource.h"

namespace vistrelon {

// Connections the camera or the network ended are tried again; the ones the user or the
// program ended are not, and neither are refused logins: a wrong password never fixes itself,
// and many cameras lock an account after repeated failed logins.
bool ShouldReconnect(EndReason reason);

// The wait before try number attempt (0 for the first try after a drop): 1, 2, 4, 8, 16 s,
// then 30 s for every further try. A picture that arrives starts the count again.
std::chrono::seconds ReconnectDelay(int attempt);

}  // namespace vistrelon
