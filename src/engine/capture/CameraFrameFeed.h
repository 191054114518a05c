// The feed of a capture that keeps the camera's own frames: each frame as the camera sent it,
// copied into the file rotation's open file from a key frame on. A file begins with a key
// frame: its stream takes that frame's codec, size and rate (10/1 when the stream states
// none). At a rotation the old file takes the frames until the camera's next key frame, which
// starts the new file, so nothing is lost between the two.
#pragma once

#include <functional>
#include <string>

#include "engine/capture/FileRotation.h"
#include "engine/source/FrameSource.h"

namespace vistrelon {

class CameraFrameFeed {
 public:
  CameraFrameFeed(FileRotation& rotation, std::string streamName);

  enum class Outcome {
    Done,            // written, or skipped as it must be
    FrameFailed,     // the frame could not be written, or its file not opened
    RotationFailed,  // the move to the next file failed; nothing more goes on disk
  };
  // Takes one frame; clock gives the time of a rotation. The text says what failed.
  Outcome Frame(const EncodedFrame& frame, const std::function<DateTime()>& clock,
                std::string& errorText);

  // The frames before the camera's next key frame cannot be decoded (after a pause).
  void WaitForKeyFrame() { needKey_ = true; }
  // The limit is reached: the next key frame starts the next file.
  void RotateAtNextKeyFrame() { rotateDue_ = true; }
  bool RotationDue() const { return rotateDue_; }

 private:
  void Open(const EncodedFrame& frame);

  FileRotation& rotation_;
  std::string streamName_;
  bool needKey_ = true;     // frames are skipped until the next key frame
  bool rotateDue_ = false;  // the limit is reached; the next key frame starts the next file
  std::string fileCodec_;   // the camera's codec of the open file
};

}  // namespace vistrelon
