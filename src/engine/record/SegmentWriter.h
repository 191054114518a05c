// One recording segment: the camera's own frames (H.264, H.265, MJPEG) copied into a Matroska
// file through libavformat, every frame stamped with its wall-clock time.
//
// The camera's time stamps are mapped to the wall-clock time of the segment's first frame, so
// the spacing of the frames is the camera's; where the camera's clock disagrees with the wall
// clock by more than a second (no time stamps, a jump, a restart of the camera's counter) the
// wall clock wins. Clusters close at least every second and each one goes to the file when it
// closes, so a file whose writer was killed holds all but its last second or two, and every
// reader can read a segment that is still being written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/source/FrameSource.h"

namespace vistrelon {

// What a segment holds, as far as it is written.
struct SegmentInfo {
  std::string path;
  std::string codec;  // "H264", "HEVC", "MJPG"
  int width = 0;      // the camera's picture size, 0 when unknown
  int height = 0;
  std::int64_t startUtcMs = 0;  // wall-clock time of the first frame, ms since 1970 UTC
  std::int64_t endUtcMs = 0;    // wall-clock time of the last frame written
  std::int64_t frames = 0;
  std::int64_t bytes = 0;  // on disk, as of the last flush
};

class SegmentWriter {
 public:
  SegmentWriter();
  // Closes an open file as Close does, ignoring a failure.
  ~SegmentWriter();
  SegmentWriter(const SegmentWriter&) = delete;
  SegmentWriter& operator=(const SegmentWriter&) = delete;

  // Whether the writer can keep frames of this codec at all.
  static bool CanWrite(const std::string& codec);

  // Creates the file (its folder must exist) and writes the first frame, which must be a key
  // frame. title goes into the file as its title. Failure: false and "SegmentOpen exception:
  // ..."; nothing is left open.
  bool Open(const std::string& path, const std::string& title, const EncodedFrame& first,
            std::int64_t wallUtcMs, std::string& errorText);
  // Appends a frame of the open file's stream. Failure text "SegmentWrite exception: ...";
  // the file stays open and holds what was written before.
  bool Write(const EncodedFrame& frame, std::int64_t wallUtcMs, std::string& errorText);
  // Writes the file's end (its index of key frames and its duration) and closes it. Doing
  // nothing succeeds. Failure text "SegmentClose exception: ...".
  bool Close(std::string& errorText);

  bool IsOpen() const;
  // Whether a frame belongs to the open file's stream: the same codec and, where both are
  // known, the same picture size. A frame that does not must start a new file.
  bool Fits(const EncodedFrame& frame) const;
  // The picture size a frame states (a JPEG's from its header when the stream does not);
  // 0 x 0 when unknown.
  static void FrameSize(const EncodedFrame& frame, int& width, int& height);
  const SegmentInfo& Info() const { return info_; }
  // The last failure was the file system having no room (or the user's quota) for more.
  bool DiskFull() const { return diskFull_; }

 private:
  struct State;
  std::int64_t FrameTime(const EncodedFrame& frame, std::int64_t wallUtcMs);
  std::unique_ptr<State> state_;
  SegmentInfo info_;
  bool diskFull_ = false;
};

}  // namespace vistrelon
