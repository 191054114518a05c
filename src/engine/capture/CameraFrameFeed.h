// The feed of a capture that keeps the camera's own frames: each frame as the camera sent it,
// copied into the file rotation's open file from a key frame on. A file begins with a key
// frame: its stream takes that frame's codec, size and rate. A stream that states no rate (a
// JPEG camera over HTTP) gets the rate at which its frames really came, measured and declared
// at every flush and when the file closes, so that the file plays as long as it was recorded
// (10/1 until a second of frames has come).
// At a rotation the old file takes the frames until the camera's next key frame, which
// starts the new file, so nothing is lost between the two. A camera that comes back with
// another codec or picture size cannot go on in the open file's stream: the first key frame of
// the new stream starts the next file at once, named as a rotation names it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/capture/FileRotation.h"
#include "engine/source/FrameSource.h"

namespace vistrelon {

class CameraFrameFeed {
 public:
  // Told, before the next file opens, that the camera's stream changed (the text says how).
  using StreamChanged = std::function<void(const std::string& text)>;

  CameraFrameFeed(FileRotation& rotation, std::string streamName, StreamChanged changed = {});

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

  // Declares the rate the open file's frames came at, where the stream stated none (before a
  // flush and before the file closes).
  void DeclareRate();

  // "H264 640×480" (without a codec "640×480"): a stream as the texts name it.
  static std::string StreamText(const std::string& codec, int width, int height);

 private:
  void Open(const EncodedFrame& frame);
  // The picture size the frame states (a JPEG's from its header); 0 x 0 when unknown.
  static void FrameSize(const EncodedFrame& frame, int& width, int& height);
  bool Fits(const EncodedFrame& frame, int& width, int& height) const;

  FileRotation& rotation_;
  std::string streamName_;
  StreamChanged changed_;
  bool needKey_ = true;     // frames are skipped until the next key frame
  bool rotateDue_ = false;  // the limit is reached; the next key frame starts the next file
  std::string fileCodec_;   // the camera's codec and picture size of the open file
  int fileWidth_ = 0;
  int fileHeight_ = 0;
  // The open file's frames as they came, for a stream that states no rate.
  bool measureRate_ = false;
  std::int64_t framesCame_ = 0;
  std::chrono::steady_clock::time_point firstCame_;
  std::chrono::steady_clock::time_point lastCame_;
};

}  // namespace vistrelon
