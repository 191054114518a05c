// A segment as the recordings index keeps it.
#pragma once

#include <string>

#include "data/RecordingIndex.h"
#include "engine/record/SegmentWriter.h"

namespace recorder {

vistrelon::RecordingRow SegmentRow(const std::string& viewKey, const vistrelon::SegmentInfo& info,
                                   const std::string& recorderName, bool open, bool clean);

}  // namespace recorder
