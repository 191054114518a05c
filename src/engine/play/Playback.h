// Plays a sequence of one camera's files on a worker thread of its own: reading and decoding
// never run on the owner (window) thread. The owner asks (play at a speed, pause, seek, step);
// the pictures come back to it through the owner thread's Send, one at a time, so a slow window
// makes the worker wait instead of a queue growing. Above 4x only key frames are decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/play/SegmentSequence.h"
#include "engine/thread/GenericThread.h"
#include "engine/thread/OwnerThread.h"

namespace vistrelon {

class PlaybackListener {
 public:
  virtual ~PlaybackListener() = default;
  // A picture to show; skippedGapMs > 0: a gap without recording was skipped to reach it.
  virtual void PlaybackPicture(const PlayFrame& /*frame*/, std::int64_t /*skippedGapMs*/) {}
  // A seek landed where this camera recorded nothing while gaps are waited out: its next
  // picture, of untilUtcMs, comes when playing reaches that moment.
  virtual void PlaybackWaiting(std::int64_t /*untilUtcMs*/) {}
  // Playing reached the end of the last file (or the moment asked for lies past it), with what
  // went wrong with the files passed.
  virtual void PlaybackEnded(const std::vector<FileProblem>& /*problems*/) {}
};

class Playback {
 public:
  // Speeds above this decode key frames only.
  static constexpr double kKeyFramesOnlyAbove = 4.0;

  // Starts the worker, paused before the first frame. Every public entry runs on the owner
  // thread (checked). The listener is told on the owner thread; nothing is told after the
  // destructor has begun.
  Playback(OwnerThread& owner, PlaybackListener& listener, std::vector<SequenceFile> files);
  // Stops the worker (delivering its pending hand-overs while waiting).
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  void SetPictureFormat(int width, int height, PixelFormat format);
  // Plays on from the picture shown, at speed times real time (1/4 to 16).
  void Play(double speed);
  void Pause();
  // Shows the picture of the moment; playing goes on from there if it was playing.
  void Seek(std::int64_t utcMs);
  // Pauses and shows the next (direction > 0) or the previous frame.
  void Step(int direction);
  bool Playing() const;
  // Whether a gap between files is skipped at once (the default) or waited out in real time, so
  // that cameras played side by side stay in step.
  void SetSkipGaps(bool skip);

  struct Control;

 private:
  OwnerThread& owner_;
  std::shared_ptr<Control> control_;
  std::unique_ptr<TGenericThread> thread_;
};

}  // namespace vistrelon
