// The translated lines a tile shows over the last picture while its camera is away, made from
// the session's typed end reasons (the engine itself keeps only untranslated log texts,
// EndReasonText).
#pragma once

#include <chrono>
#include <string>

#include "engine/session/Outage.h"
#include "engine/source/FrameSource.h"

namespace vistrelon {

// Why no picture came, in the user's language: "wrong user name or password", "refused or
// unreachable", "no answer", "not a camera picture", "HTTP status N".
std::string NoPictureReason(const EndInfo& end);

// "No picture since 02:13:05 - reconnecting in 8 s", "No picture: no answer - reconnecting",
// "No picture: wrong user name or password"; empty when there is no outage.
std::string OutageText(const Outage& outage, std::chrono::steady_clock::time_point now);

}  // namespace vistrelon
