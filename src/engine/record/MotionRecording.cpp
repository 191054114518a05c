#include "engine/record/MotionRecording.h"

namespace vistrelon {

namespace {

// The detector confirms an event some time after its changes began; the kept frames reach
// back this much further, so that the seconds before the event's start are there.
constexpr std::int64_t kDetectionSlackMs = 3000;

}  // namespace

MotionRecording::MotionRecording(SegmentRecorder& segments, MotionRecordingPolicy policy)
    : segments_(segments),
      policy_(policy),
      buffer_(policy.preRecordMs + kDetectionSlackMs, policy.maxBufferBytes) {}

void MotionRecording::Frame(const EncodedFrame& frame, std::int64_t wallUtcMs) {
  if (recording_ && !inEvent_ && wallUtcMs > recordUntilMs_) StopRecording();
  buffer_.Add(frame, wallUtcMs);
  if (!recording_) return;
  segments_.Frame(frame, wallUtcMs);
  lastWrittenMs_ = wallUtcMs;
}

void MotionRecording::StartRecording(std::int64_t eventStartMs) {
  recording_ = true;
  // The kept frames, from the key frame at or before the pre-record time, each with its own
  // arrival time; none that a closed segment holds already.
  for (const KeptFrame* kept : buffer_.From(eventStartMs - policy_.preRecordMs, lastWrittenMs_)) {
    segments_.Frame(kept->View(), kept->wallUtcMs);
    lastWrittenMs_ = kept->wallUtcMs;
  }
}

void MotionRecording::StopRecording() {
  recording_ = false;
  segments_.Close();
}

MotionStep MotionRecording::EndEvent(std::int64_t wallUtcMs) {
  MotionStep step;
  if (!inEvent_) return step;
  inEvent_ = false;
  step.ended = true;
  step.eventStartMs = eventStartMs_;
  step.eventEndMs = wallUtcMs;
  step.peakPercent = peak_;
  recordUntilMs_ = wallUtcMs + policy_.postRecordMs;
  return step;
}

MotionStep MotionRecording::Decision(const MotionDecision& decision, std::int64_t wallUtcMs) {
  MotionStep step;
  if (decision.started && !inEvent_) {
    inEvent_ = true;
    eventStartMs_ = decision.eventStartMs;
    peak_ = decision.changedPercent;
    step.begun = true;
    step.peak = true;
    step.eventStartMs = eventStartMs_;
    step.peakPercent = peak_;
    if (!recording_) StartRecording(eventStartMs_);
  } else if (inEvent_ && decision.changedPercent > peak_) {
    peak_ = decision.changedPercent;
    step.peak = true;
    step.eventStartMs = eventStartMs_;
    step.peakPercent = peak_;
  }
  if (decision.ended && inEvent_) {
    const MotionStep end = EndEvent(wallUtcMs);
    step.ended = true;
    step.eventStartMs = end.eventStartMs;
    step.eventEndMs = end.eventEndMs;
    step.peakPercent = end.peakPercent;
  }
  return step;
}

void MotionRecording::Tick(std::int64_t wallUtcMs) {
  if (recording_ && !inEvent_ && wallUtcMs > recordUntilMs_) StopRecording();
}

MotionStep MotionRecording::Interrupt(std::int64_t wallUtcMs) {
  const MotionStep step = EndEvent(wallUtcMs);
  if (recording_) StopRecording();
  buffer_.Clear();
  return step;
}

}  // namespace vistrelon
