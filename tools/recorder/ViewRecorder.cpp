/*
 * Records one camera view. The CameraSession delivers encoded frames to this object, plus grey
 * pictures in motion mode. Frames go straight to the segment writer, or through MotionRecording,
 * which decides when motion events begin and end. The segment writer's callbacks keep one row in
 * the recordings index for each segment, and motion steps insert and update motion event rows with
 * thumbnails. SetState derives the status text from the segment writer and the session, and Status
 * combines it with today's totals. Start connects; after Halt or Stop, frames and pictures are
 * ignored.
 */
#include "recorder/ViewRecorder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "data/CameraDb.h"
#include "data/MotionEventIndex.h"
#include "engine/record/MotionThumbnail.h"
#include "engine/session/EndReasonText.h"
#include "recorder/SegmentRow.h"
#include "services/ErrorLog.h"
#include "services/WallClock.h"

namespace recorder {

namespace {

// Mode motion decodes the camera's small grey picture for detection, and no picture besides.
vistrelon::CameraSession::Options SessionOptions(const RecorderContext& context,
                                                 const RecordedView& view) {
  // Copies the shared session options; only the grey flag differs between views.
  vistrelon::CameraSession::Options options = context.session;
  options.grey = view.mode == vistrelon::kRecordMotion;
  return options;
}

// A grey picture as 24-bit rows, for an event's thumbnail.
vistrelon::Image ColourRows(const vistrelon::GreyPicture& grey) {
  vistrelon::Image image;
  // Grey rows are width bytes apart; each pixel becomes three equal bytes, so grey 90 gives (90,
  // 90, 90).
  image.Allocate(grey.width, grey.height);
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* from = grey.pixels.data() + static_cast<std::size_t>(y) * grey.width;
    std::uint8_t* to = image.Row(y);
    for (int x = 0; x < grey.width; ++x) to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = from[x];
  }
  return image;
}

}  // namespace

ViewRecorder::ViewRecorder(const RecorderContext& context, RecordedView view, ViewLock lock)
    : context_(context),
      view_(std::move(view)),
      lock_(std::move(lock)),
      session_(context.owner, SessionOptions(context, view_), this),
      segments_(context.root, view_.key, view_.description, context.policy, *this) {
  // Only motion mode has a detector and a MotionRecording; otherwise motion_ stays null and frames
  // go directly to segments_.
  if (view_.mode == vistrelon::kRecordMotion) {
    detector_ = std::make_unique<vistrelon::MotionDetector>(view_.motion);
    motion_ = std::make_unique<vistrelon::MotionRecording>(segments_, view_.motionPolicy);
  }
}

ViewRecorder::~ViewRecorder() {
  Stop();
}

void ViewRecorder::Start() {
  const std::int64_t now = context_.now();
  day_ = vistrelon::LocalTimeText(now, "%F");
  std::vector<vistrelon::RecordingRow> rows;
  std::string errorText;
  // Seeds today's totals from the index, so a restart keeps them; a row from 23:50 to 00:10 adds
  // only the 10 minutes after midnight.
  if (vistrelon::SelectRecordings(view_.key, vistrelon::LocalDayStartMs(now), now, rows,
                                  errorText)) {
    for (const auto& row : rows) {
      // The max with 0 stops a row that ended before the day started from subtracting time.
      todayMs_ += std::max<std::int64_t>(
          0, row.EndMs - std::max(row.StartMs, vistrelon::LocalDayStartMs(now)));
      todayBytes_ += row.Bytes;
    }
  }
  sinceMs_ = now;
  // Set directly rather than through SetState; sinceMs_ was set just above.
  state_ = vistrelon::kStateReconnecting;
  reason_ = "connecting";
  // A failed first connection is recorded as Refused and logged.
  if (!session_.Reconnect(view_.url, errorText)) {
    SetState(vistrelon::kStateRefused, errorText);
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  }
}

void ViewRecorder::Halt() {
  // Only the first Halt interrupts motion, so Stop after Halt, or the destructor after Stop, does
  // not end an event twice.
  if (!stopping_) InterruptMotion();
  stopping_ = true;
  segments_.Close();
}

void ViewRecorder::Stop() {
  Halt();
  session_.Disconnect();
}

void ViewRecorder::OnEncodedFrame(const vistrelon::EncodedFrame& frame) {
  // After Halt, no frame reaches segments_ or motion_ once segments_.Close has run.
  if (stopping_) return;
  if (motion_)
    motion_->Frame(frame, context_.now());
  else
    segments_.Frame(frame, context_.now());
}

// The session's timestamp is ignored; the context clock is used, the same clock OnEncodedFrame
// uses.
void ViewRecorder::OnGreyPicture(const vistrelon::GreyPicture& picture, std::int64_t) {
  if (stopping_ || !motion_) return;
  // The frame this picture is of was handed over just now, at the same clock.
  const std::int64_t now = context_.now();
  const vistrelon::MotionStep step = motion_->Decision(detector_->Feed(picture, now), now);
  MotionStepTaken(step, &picture);
}

void ViewRecorder::MotionStepTaken(const vistrelon::MotionStep& step,
                                   const vistrelon::GreyPicture* picture) {
  std::string errorText;
  // A step can both begin and end an event: both branches run, and the event row is inserted and
  // then updated.
  if (step.begun) {
    eventKey_ = 0;
    thumbnail_.clear();
    peak_ = picture ? *picture : vistrelon::GreyPicture{};
    // The thumbnail is first written from the picture that began the event and rewritten from the
    // peak at the end; on failure thumbnail_ is cleared so no row points to a missing file.
    if (picture && (!vistrelon::NewThumbnailPath(context_.root, view_.key, step.eventStartMs,
                                                 thumbnail_, errorText) ||
                    !vistrelon::WriteThumbnail(ColourRows(*picture), thumbnail_, errorText))) {
      vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
      thumbnail_.clear();
    }
    vistrelon::MotionEventRow row;
    row.ViewGUID = view_.key;
    row.StartMs = step.eventStartMs;
    row.PeakPercent = step.peakPercent;
    row.ThumbnailPath = thumbnail_;
    // InsertMotionEvent sets eventKey_; on failure it is reset to 0, so the end of the event skips
    // the update.
    if (!vistrelon::InsertMotionEvent(row, eventKey_, errorText)) {
      eventKey_ = 0;
      vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
    }
    // The command still runs when the row or the thumbnail failed, possibly with an empty
    // thumbnail path.
    if (context_.motionCommand)
      context_.motionCommand->Run(view_.description, step.eventStartMs, thumbnail_, errorText);
  } else if (step.peak && picture) {
    peak_ = *picture;
  }
  if (!step.ended) return;
  // The event's picture is of its largest change.
  if (!thumbnail_.empty() && !peak_.Empty() &&
      !vistrelon::WriteThumbnail(ColourRows(peak_), thumbnail_, errorText))
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  if (eventKey_ != 0) {
    vistrelon::MotionEventRow row;
    row.Key = eventKey_;
    row.EndMs = step.eventEndMs;
    row.PeakPercent = step.peakPercent;
    row.ThumbnailPath = thumbnail_;
    if (!vistrelon::UpdateMotionEvent(row, errorText))
      vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  }
  // Cleared so that a later step with ended set but no begun does not update this event's row.
  eventKey_ = 0;
  peak_ = {};
}

void ViewRecorder::InterruptMotion() {
  if (!motion_) return;
  // An interrupt passes no picture, so only a thumbnail that already exists is rewritten from the
  // peak.
  MotionStepTaken(motion_->Interrupt(context_.now()), nullptr);
  detector_->Reset();
}

void ViewRecorder::OnStatus(vistrelon::SessionStatus) {
  // The status value itself is unused; the state is derived again from the segment writer and the
  // session.
  SetState({}, {});
}

void ViewRecorder::OnOutageChanged() {
  // Pictures stopped: an event cannot go on, and the background is learnt again after.
  if (session_.CurrentOutage().state != vistrelon::OutageState::None) InterruptMotion();
  SetState({}, {});
}

void ViewRecorder::OnReconnectScheduled(const vistrelon::EndInfo& end, std::chrono::seconds) {
  // This reason survives later derived updates, because the Waiting branch of SetState reuses
  // reason_ while state_ is Reconnecting.
  SetState(vistrelon::kStateReconnecting, vistrelon::EndReasonText(end));
}

void ViewRecorder::Rename(const std::string& description) {
  view_.description = description;
  segments_.SetTitle(description);
}

void ViewRecorder::Tick() {
  const std::int64_t now = context_.now();
  if (motion_ && !stopping_) motion_->Tick(now);
  segments_.Tick(now);
  // The local date as YYYY-MM-DD decides the day; the totals restart when it changes.
  if (vistrelon::LocalTimeText(now, "%F") != day_) {
    day_ = vistrelon::LocalTimeText(now, "%F");
    todayMs_ = 0;
    todayBytes_ = 0;
  }
  SetState({}, {});
}

void ViewRecorder::SetState(const std::string& state, const std::string& reason) {
  std::string s = state;
  std::string r = reason;
  // An empty state means the state is derived from segments_ and the session; a given state is
  // used as it is.
  if (s.empty()) {
    using vistrelon::RecordState;
    switch (segments_.State()) {
      case RecordState::DiskFull:
        s = vistrelon::kStateDiskFull;
        r = segments_.Reason();
        break;
      case RecordState::Refused:
        s = vistrelon::kStateRefused;
        r = segments_.Reason();
        break;
      case RecordState::Failed:
        s = vistrelon::kStateNotRecorded;
        r = segments_.Reason();
        break;
      case RecordState::Recording:
        s = vistrelon::kStateRecording;
        break;
      case RecordState::Waiting:
        // In motion mode, a connected camera with no event under way is counted as recording.
        if (session_.IsConnected() && motion_ && !motion_->Recording()) {
          // Between events nothing is written, and that is as it should be.
          s = vistrelon::kStateRecording;
          r = "waiting for motion";
        } else if (session_.IsConnected()) {
          s = vistrelon::kStateReconnecting;
          r = "waiting for the camera's next key frame";
        } else if (session_.IsReconnecting() || !session_.URL().empty()) {
          // Keeps the reason the try was scheduled with.
          s = vistrelon::kStateReconnecting;
          r = state_ == vistrelon::kStateReconnecting ? reason_ : "connecting";
        } else {
          // Not tried again: a wrong password, a refusal.
          s = vistrelon::kStateRefused;
          r = vistrelon::EndReasonText(session_.Stream().LastEnd());
        }
        break;
    }
  }
  // An unchanged pair changes nothing; a new reason with the same state keeps sinceMs_.
  if (s == state_ && r == reason_) return;
  if (s != state_) sinceMs_ = context_.now();
  state_ = s;
  reason_ = r;
}

void ViewRecorder::UpdateIndex(const vistrelon::SegmentInfo& segment, bool open, bool clean) {
  // rowKey_ is 0 when the insert failed or the segment has already closed; the index is then left
  // alone.
  if (rowKey_ == 0) return;
  vistrelon::RecordingRow row;
  row.Key = rowKey_;
  row.EndMs = segment.endUtcMs;
  row.Frames = segment.frames;
  row.Bytes = segment.bytes;
  row.Open = open;
  row.Clean = clean;
  std::string errorText;
  if (!vistrelon::UpdateRecording(row, errorText))
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
}

void ViewRecorder::SegmentOpened(const vistrelon::SegmentInfo& segment) {
  const vistrelon::RecordingRow row = SegmentRow(view_.key, segment, context_.name, true, false);
  std::string errorText;
  rowKey_ = 0;
  // The file is kept even when the index cannot take it; a rescan enters it later.
  if (!vistrelon::InsertRecording(row, rowKey_, errorText)) {
    rowKey_ = 0;
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  }
}

void ViewRecorder::SegmentGrew(const vistrelon::SegmentInfo& segment) {
  UpdateIndex(segment, true, false);
}

void ViewRecorder::SegmentClosed(const vistrelon::SegmentInfo& segment, bool clean) {
  UpdateIndex(segment, false, clean);
  // Cleared so that no later update reaches the closed segment's row.
  rowKey_ = 0;
  CountToday(segment);
  if (context_.segmentClosed) context_.segmentClosed();
}

void ViewRecorder::StreamChanged(const std::string& text) {
  // Worth a line: a reconfigured camera explains a segment that ends early.
  vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + text);
}

void ViewRecorder::CountToday(const vistrelon::SegmentInfo& segment) {
  const std::int64_t dayStart = vistrelon::LocalDayStartMs(context_.now());
  // A segment ending before today is ignored; one from 23:30 to 00:20 adds 20 minutes.
  if (segment.endUtcMs < dayStart) return;
  todayMs_ += segment.endUtcMs - std::max(segment.startUtcMs, dayStart);
  todayBytes_ += segment.bytes;
}

void ViewRecorder::RecordStateChanged(vistrelon::RecordState, const std::string&) {
  SetState({}, {});
}

vistrelon::RecorderStatusRow ViewRecorder::Status() const {
  vistrelon::RecorderStatusRow row;
  row.Recorder = context_.name;
  row.ViewGUID = view_.key;
  row.State = state_;
  row.Reason = reason_;
  row.SinceMs = sinceMs_;
  row.UpdatedMs = context_.now();
  // Milliseconds are truncated to whole seconds.
  row.TodaySeconds = todayMs_ / 1000;
  row.TodayBytes = todayBytes_;
  if (segments_.IsWriting()) {
    const vistrelon::SegmentInfo& current = segments_.Current();
    row.Segment = current.path;
    const std::int64_t dayStart = vistrelon::LocalDayStartMs(row.UpdatedMs);
    // The open segment is added here, from the later of its start and the day start, because
    // todayMs_ counts it only once it closes.
    row.TodaySeconds +=
        std::max<std::int64_t>(0, current.endUtcMs - std::max(current.startUtcMs, dayStart)) / 1000;
    row.TodayBytes += current.bytes;
  }
  return row;
}

}  // namespace recorder
