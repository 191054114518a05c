// Texts about a camera connection's end: a plain one for the command-line tool and the log,
// and the translated line a tile shows over the last picture while the camera is away.
#pragma once

#include <chrono>
#include <string>

#include "engine/source/FrameSource.h"
#include "engine/session/Outage.h"

namespace vistrelon {

// "HTTP status 404", "network error: ...", "silence limit: no complete picture for 30 s", ...
// Never holds a password.
std::string EndReasonText(const EndInfo& end);

// Why no picture came, in the user's language: "wrong user name or password", "refused or
// unreachable", "no answer", "not a camera picture", "HTTP status N".
std::string NoPictureReason(const EndInfo& end);

// "No picture since 02:13:05 - reconnecting in 8 s", "No picture: no answer - reconnecting",
// "No picture: wrong user name or password"; empty when there is no outage.
std::string OutageText(const Outage& outage, std::chrono::steady_clock::time_point now);

}  // namespace vistrelon
