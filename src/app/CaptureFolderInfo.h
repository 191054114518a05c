// Where the tiles' recordings go: the capture root of the drive chosen in the viewer's capture
// menu, and how much room is left there, in words a person reads beside the choice.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace vistrelon {

// The capture root the stored drive choice gives now (a drive that is no capture drive any
// more gives the home's).
std::string ChosenCaptureRoot();

// The free bytes of the file system that holds the folder (or, while it does not exist yet,
// its nearest existing parent); -1 when that cannot be told.
std::int64_t FreeBytesAt(const std::string& folder);

// "12.3 GB" style: bytes in the largest unit that keeps a number of at least 1.
QString ByteCountText(std::int64_t bytes);

// "Recordings go to /home/me/Vistrelon/Capture/ (12.3 GB free)", translated.
QString CaptureFolderLine();

}  // namespace vistrelon
