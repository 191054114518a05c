// Reads any capture file the program writes, for playing: the recorder's Matroska segments (the
// camera's own H.264, H.265, MJPEG frames) and the tile's AVI captures (MP42, MJPG,
// uncompressed, copied frames), through libavformat and libavcodec. It seeks to a moment (the
// key frame before it, then decoding forward), steps one frame forward or back, decodes only
// key frames when asked, and tells a damaged or cut-short file from a clean end after having
// given every frame up to the damage. Not thread-safe: one thread uses a reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Image.h"

namespace vistrelon {

struct CaptureFileInfo {
  std::string path;
  std::string codec;  // "H264", "HEVC", "MJPG", "MP42", "DIB " (uncompressed)
  int width = 0;
  int height = 0;
  bool segment = false;         // a recorder's segment (else a tile's AVI capture)
  bool approximate = false;     // times placed from the start and the frame count
  bool startFromChunk = false;  // an AVI's start read from its date chunk (else file times)
  std::int64_t startUtcMs = 0;  // wall-clock time of the first frame
  std::int64_t durationMs = 0;  // from the first frame to the last; 0 when unknown
  std::int64_t frameMs = 0;     // nominal time between frames; 0 when unknown
  std::int64_t frames = 0;      // as the file declares it; 0 when unknown
};

// One decoded frame and its moment.
struct PlayFrame {
  Image picture;
  std::int64_t offsetMs = 0;  // since the file's first frame
  std::int64_t utcMs = 0;     // wall-clock time
  bool keyFrame = false;
};

// Why reading stopped before a clean end.
struct PlayProblem {
  enum class Kind { kNone, kDamaged, kTruncated };
  Kind kind = Kind::kNone;
  std::int64_t atMs = 0;  // offset of the last good frame
  std::string detail;     // FFmpeg's words, or "120 of 300 frames"
};

// The problem in English words, for the tool and the log ("" for none).
std::string PlayProblemText(const PlayProblem& problem);

class CaptureReader {
 public:
  CaptureReader();
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // Opens the file and makes ready to give its first frame. A file that is no capture (not an
  // AVI or Matroska file, no video, a codec the program never writes) is refused. Failure text
  // "PlayOpen exception: ..."; the reader is closed then.
  bool Open(const std::string& path, std::string& errorText);
  void Close();
  bool IsOpen() const;
  const CaptureFileInfo& Info() const { return info_; }

  // Pictures come at this size (0: the file's own) and pixel format.
  void SetPictureFormat(int width, int height, PixelFormat format);
  // Only key frames are read and decoded (fast playing). Turning it off takes effect from the
  // next key frame; a Seek realigns at once.
  void SetKeyFramesOnly(bool on);

  // The next frame in file order. False at the end of the file: Problem() tells a clean end
  // from damage.
  bool Next(PlayFrame& frame);
  // The picture of the moment offsetMs after the first frame: the last frame at or before it
  // (the first frame for an earlier moment, the last for a later one). Next then gives the
  // frame after it.
  bool Seek(std::int64_t offsetMs, PlayFrame& frame);
  // The frame before the one given last. False at the first frame.
  bool StepBack(PlayFrame& frame);

  const PlayProblem& Problem() const { return problem_; }

 private:
  struct State;
  bool Decode();
  bool SeekTicks(std::int64_t ticks, bool strictlyBefore, PlayFrame& frame);
  bool Deliver(PlayFrame& frame);
  std::unique_ptr<State> state_;
  CaptureFileInfo info_;
  PlayProblem problem_;
};

}  // namespace vistrelon
