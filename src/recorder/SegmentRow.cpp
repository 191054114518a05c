/*
 * Builds the recordings index row for one segment. Timing, frame count, size and format come from
 * the writer's info, and the file path is made relative to the recorder's root.
 */
#include "recorder/SegmentRow.h"

#include "services/RootPaths.h"

namespace recorder {

vistrelon::RecordingRow SegmentRow(const std::string& viewKey, const vistrelon::SegmentInfo& info,
                                   const std::string& root, const std::string& recorderName,
                                   bool open, bool clean) {
  vistrelon::RecordingRow row;
  row.ViewGUID = viewKey;
  row.FilePath = vistrelon::RootRelativePath(root, info.path);
  row.StartMs = info.startUtcMs;
  row.EndMs = info.endUtcMs;
  row.Frames = info.frames;
  row.Bytes = info.bytes;
  row.Codec = info.codec;
  row.Width = info.width;
  row.Height = info.height;
  // The caller supplies open and clean; ViewRecorder passes true and false when a segment opens.
  row.Open = open;
  row.Clean = clean;
  row.Recorder = recorderName;
  return row;
}

}  // namespace recorder
