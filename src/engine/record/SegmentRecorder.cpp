/*
 * Turns one camera's frames into a sequence of segment files through one SegmentWriter, deciding
 * on each frame whether the open segment goes on, ends, or a new one begins. Frame and Tick share
 * the last frame time, and every close goes through CloseSegment so the listener hears of it.
 */
#include "engine/record/SegmentRecorder.h"

#include "engine/record/SegmentFiles.h"
#include "engine/thread/ThreadCheck.h"

namespace vistrelon {

namespace {

std::string StreamText(const std::string& codec, int width, int height) {
  if (width <= 0 || height <= 0) return codec;
  return codec + " " + std::to_string(width) + "\xC3\x97" + std::to_string(height);
}

}  // namespace

SegmentRecorder::SegmentRecorder(std::string root, std::string viewKey, std::string title,
                                 SegmentPolicy policy, SegmentListener& listener)
    : root_(std::move(root)),
      viewKey_(std::move(viewKey)),
      title_(std::move(title)),
      policy_(policy),
      listener_(listener) {}

SegmentRecorder::~SegmentRecorder() {
  CloseSegment();
}

void SegmentRecorder::SetState(RecordState state, const std::string& reason) {
  // Repeats are not passed on, so the listener hears each state and reason once.
  if (state == state_ && reason == reason_) return;
  state_ = state;
  reason_ = reason;
  listener_.RecordStateChanged(state, reason);
}

void SegmentRecorder::CloseSegment() {
  if (!writer_.IsOpen()) return;
  std::string errorText;
  const bool clean = writer_.Close(errorText);
  // Cleared with each close so that a rotation asked for in one segment never ends the next.
  rotateDue_ = false;
  listener_.SegmentClosed(writer_.Info(), clean);
}

void SegmentRecorder::Close() {
  VISTRELON_ASSERT_OWNER_THREAD(madeOn_);
  CloseSegment();
  // Only Recording falls back to Waiting; a failure, a full disk or a refusal stays reported.
  if (state_ == RecordState::Recording) SetState(RecordState::Waiting, {});
}

void SegmentRecorder::Fail(const std::string& text, std::int64_t wallUtcMs) {
  const bool diskFull = writer_.DiskFull();
  CloseSegment();
  // Until this time, Frame ignores every frame while the state is DiskFull or Failed.
  retryAtMs_ = wallUtcMs + policy_.retryMs;
  SetState(diskFull ? RecordState::DiskFull : RecordState::Failed, text);
}

void SegmentRecorder::Begin(const EncodedFrame& frame, std::int64_t wallUtcMs) {
  std::string path;
  std::string errorText;
  if (!NewSegmentPath(root_, viewKey_, wallUtcMs, path, errorText) ||
      !writer_.Open(path, title_, frame, wallUtcMs, errorText)) {
    Fail(errorText, wallUtcMs);
    return;
  }
  lastProgressMs_ = wallUtcMs;
  rotateDue_ = false;
  listener_.SegmentOpened(writer_.Info());
  SetState(RecordState::Recording, {});
}

void SegmentRecorder::Frame(const EncodedFrame& frame, std::int64_t wallUtcMs) {
  VISTRELON_ASSERT_OWNER_THREAD(madeOn_);
  // Checked first, so each frame of an unwritable codec ends any open segment and keeps the state
  // Refused.
  if (!SegmentWriter::CanWrite(frame.codec)) {
    CloseSegment();
    SetState(RecordState::Refused, "frames of codec \"" + frame.codec + "\" cannot be recorded");
    return;
  }
  if ((state_ == RecordState::DiskFull || state_ == RecordState::Failed) && wallUtcMs < retryAtMs_)
    return;
  // Worked out before the time is updated. For the first frame lastFrameMs_ is 0, so the frame
  // counts as silent, but no segment is open then.
  const bool silent = wallUtcMs - lastFrameMs_ > policy_.outageMs;
  lastFrameMs_ = wallUtcMs;
  if (writer_.IsOpen()) {
    // Another stream (the camera was reconfigured) or a gap: this file is done.
    if (!writer_.Fits(frame)) {
      const SegmentInfo& info = writer_.Info();
      int width = 0, height = 0;
      SegmentWriter::FrameSize(frame, width, height);
      listener_.StreamChanged("the camera's stream changed from " +
                              StreamText(info.codec, info.width, info.height) + " to " +
                              StreamText(frame.codec, width, height) + ": a new segment begins");
      CloseSegment();
    } else if (silent) {
      CloseSegment();
    } else if (rotateDue_ && frame.keyFrame)
      CloseSegment();
  }
  // After a rotation close, this same key frame begins the new segment, so no frame falls between
  // the two files.
  if (!writer_.IsOpen()) {
    if (!frame.keyFrame) {
      // An earlier Waiting reason, such as Tick's for a silent camera, is kept.
      if (state_ != RecordState::Waiting) SetState(RecordState::Waiting, "waiting for a key frame");
      return;
    }
    Begin(frame, wallUtcMs);
    return;
  }
  std::string errorText;
  if (!writer_.Write(frame, wallUtcMs, errorText)) {
    Fail(errorText, wallUtcMs);
    return;
  }
  const SegmentInfo& info = writer_.Info();
  // With maxMs 600000, rotation is asked for once the segment's span reaches 600000 ms, and the
  // segment ends at the next key frame.
  if (info.endUtcMs - info.startUtcMs >= policy_.maxMs || info.bytes >= policy_.maxBytes)
    rotateDue_ = true;
}

void SegmentRecorder::Tick(std::int64_t wallUtcMs) {
  VISTRELON_ASSERT_OWNER_THREAD(madeOn_);
  if (!writer_.IsOpen()) return;
  // Ends the segment while no frames come, which Frame alone could not notice.
  if (wallUtcMs - lastFrameMs_ > policy_.outageMs) {
    CloseSegment();
    SetState(RecordState::Waiting, "no frames from the camera");
    return;
  }
  if (wallUtcMs - lastProgressMs_ >= policy_.progressMs) {
    lastProgressMs_ = wallUtcMs;
    listener_.SegmentGrew(writer_.Info());
  }
}

}  // namespace vistrelon
