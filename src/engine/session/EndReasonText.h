// Why a camera connection ended, in plain untranslated words: for the command-line tools and
// the log. The translated lines a tile shows are made above the engine from the same EndInfo.
#pragma once

#include <string>

#include "engine/source/FrameSource.h"

namespace vistrelon {

// "HTTP status 404", "network error: ...", "silence limit: no complete picture for 30 s", ...
// Never holds a password.
std::string EndReasonText(const EndInfo& end);

// The text with its first "HTTP" replaced by the protocol whose status ended the connection
// ("RTSP status 454"); the protocol's name is the same word in every language.
std::string WithStatusProtocol(std::string text, const EndInfo& end);

}  // namespace vistrelon
