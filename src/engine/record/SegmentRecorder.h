// The unattended recording of one camera view: the camera's own frames go into time-named
// segments (SegmentWriter, SegmentFiles), one after another.
//
// A segment begins on a key frame. It ends when it has lasted its time or reached its size
// (the frames go on into it until the camera's next key frame, which begins the next one, so
// nothing is lost between the two), when the camera's codec or picture size changes (the new
// stream's first key frame begins the next one), and when no frame came for the outage time
// (the first key frame after the camera is back begins the next one). A full disk ends the
// segment; the recorder tries again after the retry time, and never touches what is written.
//
// A plain object of the owner thread: frames and ticks come from there, the listener is told
// there.
#pragma once

#include <cstdint>
#include <string>

#include "engine/record/SegmentWriter.h"
#include "engine/thread/CreatingThread.h"

namespace vistrelon {

struct SegmentPolicy {
  std::int64_t maxMs = 600 * 1000;       // "Recorder"/"SegmentSeconds"
  std::int64_t maxBytes = 1024ll << 20;  // "Recorder"/"SegmentMaxMiB"
  std::int64_t outageMs = 5000;          // no frame for this long ends the segment
  std::int64_t progressMs = 60 * 1000;   // how often the listener hears of a growing one
  std::int64_t retryMs = 30 * 1000;      // after a full disk or a failed file
};

// What the recorder of a view is doing.
enum class RecordState {
  Waiting,  // for the camera, or for a key frame to begin a segment with
  Recording,
  DiskFull,  // the file system has no room; another try at the retry time
  Failed,    // a segment could not be written for another reason; another try at the retry time
  Refused,   // the camera's frames cannot be recorded (their codec)
};

class SegmentListener {
 public:
  virtual ~SegmentListener() = default;
  virtual void SegmentOpened(const SegmentInfo& segment) = 0;
  // A segment being written, every progress time.
  virtual void SegmentGrew(const SegmentInfo& segment) = 0;
  // clean: the file was closed with its end written.
  virtual void SegmentClosed(const SegmentInfo& segment, bool clean) = 0;
  // The state changed; reason says why in words (empty while recording).
  virtual void RecordStateChanged(RecordState state, const std::string& reason) = 0;
  // The camera's codec or picture size changed: the open segment ends, and the new stream's
  // first key frame begins the next. Told before the segment closes; the text says how.
  virtual void StreamChanged(const std::string& /*text*/) {}
};

class SegmentRecorder {
 public:
  SegmentRecorder(std::string root, std::string viewKey, std::string title, SegmentPolicy policy,
                  SegmentListener& listener);
  // Closes the open segment (the listener hears of it).
  ~SegmentRecorder();
  SegmentRecorder(const SegmentRecorder&) = delete;
  SegmentRecorder& operator=(const SegmentRecorder&) = delete;

  // A frame as the camera sent it, arrived at the wall-clock time (ms since 1970 UTC).
  void Frame(const EncodedFrame& frame, std::int64_t wallUtcMs);
  // About every second: ends a segment whose camera went silent, tells of growth.
  void Tick(std::int64_t wallUtcMs);
  // Closes the open segment; the next frames begin a new one at a key frame.
  void Close();

  RecordState State() const { return state_; }
  const std::string& Reason() const { return reason_; }
  bool IsWriting() const { return writer_.IsOpen(); }
  const SegmentInfo& Current() const { return writer_.Info(); }
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

 private:
  void Begin(const EncodedFrame& frame, std::int64_t wallUtcMs);
  void CloseSegment();
  void Fail(const std::string& text, std::int64_t wallUtcMs);
  void SetState(RecordState state, const std::string& reason);

  std::string root_;
  std::string viewKey_;
  std::string title_;
  SegmentPolicy policy_;
  SegmentListener& listener_;
  SegmentWriter writer_;
  RecordState state_ = RecordState::Waiting;
  std::string reason_;
  std::int64_t lastFrameMs_ = 0;
  std::int64_t lastProgressMs_ = 0;
  std::int64_t retryAtMs_ = 0;
  bool rotateDue_ = false;
  // Every entry runs on the thread that made it (the view's owner thread).
  CreatingThread madeOn_;
};

}  // namespace vistrelon
