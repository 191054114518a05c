// Where the recorder's segments live and what a segment file says about itself:
// <root>/Recordings/<view key>/<YYYY-MM-DD>/<HH-MM-SS>.mkv, named by the local wall-clock time of
// the first frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/record/SegmentWriter.h"

namespace vistrelon {

// "<root>/Recordings/" (root with or without its trailing "/").
std::string RecordingsFolder(const std::string& root);

// Whether a text can be a view key and so a folder's name: letters and digits only.
bool IsViewKey(const std::string& key);

// A free name in folder (made with its parents) for a file of the time: "<HH-MM-SS><extension>",
// or with "-2", "-3"... when that is taken. Throws std::runtime_error with the reason.
std::string FreeTimeName(const std::string& folder, std::int64_t startUtcMs,
                         const std::string& extension);

// A free file name for a segment of the view starting at the time, its date folder created: the
// time's name, or with "-2", "-3"... when that is taken (the hour repeated when summer time
// ends, a camera that came back within the second). Failure text "SegmentPath exception: ...".
bool NewSegmentPath(const std::string& root, const std::string& viewKey, std::int64_t startUtcMs,
                    std::string& path, std::string& errorText);

// Whether a path has the form of a segment under the recordings folder of root: only such
// files are ever deleted by retention. Gives the view key.
bool IsSegmentPath(const std::string& root, const std::string& path,
                   std::string* viewKey = nullptr);

// Every segment file under the recordings folder of root, sorted by path.
std::vector<std::string> ListSegmentFiles(const std::string& root);

// Reads a segment file from its start to its end or to the first damage: the wall-clock time
// of its first and last frame, frames, codec, size. complete: the file has its end (the writer
// closed it); a file whose writer was killed has none. Failure text "SegmentProbe exception:
// ..." when the file is no segment (no creation time, no video).
bool ProbeSegment(const std::string& path, SegmentInfo& info, bool& complete,
                  std::string& errorText);

}  // namespace vistrelon
