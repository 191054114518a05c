// The stream limits and the reconnection switch of a camera connection, read as text from the
// settings file (LoadSessionOptions reads them for an owner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/source/StreamLimits.h"

namespace vistrelon {

inline constexpr std::size_t kMinMaxFrameBytes = 64u << 10;
inline constexpr std::size_t kMaxMaxFrameBytes = 1u << 30;

// Section "Stream", key "MaxFrameBytes": bytes a camera may send without a complete image
// before its connection ends. A value that is not a whole number from 64 KiB to 1 GiB gives
// the default of 16 MiB.
std::size_t MaxFrameBytesFromText(const std::string& text);

// Section "Stream", key "MaxPicturePixels": the most pixels (width x height) a picture may
// declare; larger ones are skipped before memory is taken for them. A value that is not a whole
// number from 1 to 65500 x 65500 (the largest JPEG) gives the default of 5120 x 3840.
std::uint64_t MaxPicturePixelsFromText(const std::string& text);

// Section "Stream", key "AutoReconnect": "0" switches the reconnection of dropped cameras off;
// anything else, or no value, leaves it on.
bool AutoReconnectFromText(const std::string& text);

}  // namespace vistrelon
