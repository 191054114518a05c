// A segment as the recordings index keeps it.
#pragma once

#include <string>

#include "data/footage/RecordingIndex.h"
#include "engine/record/SegmentWriter.h"

namespace recorder {

// The file's path relative to the recorder's root, so that another station finds it wherever it
// mounts that root.
vistrelon::RecordingRow SegmentRow(const std::string& viewKey, const vistrelon::SegmentInfo& info,
                                   const std::string& root, const std::string& recorderName,
                                   bool open, bool clean);

}  // namespace recorder
