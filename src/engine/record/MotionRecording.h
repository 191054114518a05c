// Recording on motion: sits between a camera's own frames and its segment recorder. The frames
// of the last seconds wait in memory (PreRecordBuffer); when the detector says an event began,
// they go to the segment recorder first, with their own arrival times (so the frames' times stay
// true), then every frame until the post-record time after the motion ended. An event that
// begins before that joins the same recording. Between events nothing is written.
//
// Frame and decision times are one wall clock (ms since 1970 UTC): the detector is fed the
// arrival time of the picture it decides on.
//
// A plain object of the owner thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/motion/MotionDetector.h"
#include "engine/record/PreRecordBuffer.h"
#include "engine/record/SegmentRecorder.h"

namespace vistrelon {

struct MotionRecordingPolicy {
  std::int64_t preRecordMs = 5000;    // the view's PreRecordSeconds
  std::int64_t postRecordMs = 10000;  // the view's PostRecordSeconds
  // The most the kept frames may take; whole groups of frames go from the front beyond it.
  std::size_t maxBufferBytes = std::size_t{64} << 20;
};

// What one decision meant, for the owner's event rows, thumbnail and command.
struct MotionStep {
  bool begun = false;  // an event began at eventStartMs
  bool ended = false;  // the event ended at eventEndMs; peakPercent is its largest change
  bool peak = false;   // this picture is the event's largest change so far (keep it)
  std::int64_t eventStartMs = 0;
  std::int64_t eventEndMs = 0;
  double peakPercent = 0;
};

class MotionRecording {
 public:
  MotionRecording(SegmentRecorder& segments, MotionRecordingPolicy policy);
  MotionRecording(const MotionRecording&) = delete;
  MotionRecording& operator=(const MotionRecording&) = delete;

  // Every frame of the camera, as it arrives.
  void Frame(const EncodedFrame& frame, std::int64_t wallUtcMs);
  // The detector's decision on the picture that arrived at wallUtcMs.
  MotionStep Decision(const MotionDecision& decision, std::int64_t wallUtcMs);
  // About every second: ends the recording whose post-record time has passed, also while the
  // camera sends nothing.
  void Tick(std::int64_t wallUtcMs);
  // The camera is away or the recorder stops: an event going on ends now (the step says so),
  // the recording closes and the kept frames go.
  MotionStep Interrupt(std::int64_t wallUtcMs);

  // Frames go to the segment recorder (an event, or the time after one).
  bool Recording() const { return recording_; }
  bool InEvent() const { return inEvent_; }
  // Until when the recording goes on, when no event is going on.
  std::int64_t RecordUntilMs() const { return recordUntilMs_; }
  const PreRecordBuffer& Buffer() const { return buffer_; }

 private:
  void StartRecording(std::int64_t eventStartMs);
  void StopRecording();
  MotionStep EndEvent(std::int64_t wallUtcMs);

  SegmentRecorder& segments_;
  MotionRecordingPolicy policy_;
  PreRecordBuffer buffer_;
  bool recording_ = false;
  bool inEvent_ = false;
  std::int64_t eventStartMs_ = 0;
  double peak_ = 0;
  std::int64_t recordUntilMs_ = 0;
  std::int64_t lastWrittenMs_ = -1;  // arrival time of the last frame handed to the segments
};

}  // namespace vistrelon
