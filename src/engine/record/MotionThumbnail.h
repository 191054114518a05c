// The small picture of an event's peak moment, a JPEG beside the view's segments:
// <root>/Recordings/<view key>/Events/<YYYY-MM-DD>/<HH-MM-SS>.jpg, named by the local time of
// the event's start ("-2", "-3" for a taken name).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Image.h"

namespace vistrelon {

inline constexpr int kThumbnailWidth = 320;

// A free name for the thumbnail of the view's event starting at the time, its folder created.
// "ThumbnailPath exception: ..." on failure.
bool NewThumbnailPath(const std::string& root, const std::string& viewKey, std::int64_t startUtcMs,
                      std::string& path, std::string& errorText);
// Whether a path has the form of a thumbnail under the recordings folder of root: only such
// files are deleted with their events.
bool IsThumbnailPath(const std::string& root, const std::string& path);
// The picture scaled to kThumbnailWidth wide (its shape kept; a smaller one as it is), as a
// JPEG that replaces the file. "WriteThumbnail exception: ..." on failure.
bool WriteThumbnail(const Image& picture, const std::string& path, std::string& errorText);

}  // namespace vistrelon
