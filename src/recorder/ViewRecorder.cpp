#include "recorder/ViewRecorder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "data/camera/CameraDb.h"
#include "data/footage/MotionEventIndex.h"
#include "engine/record/MotionThumbnail.h"
#include "engine/session/EndReasonText.h"
#include "engine/thread/ThreadCheck.h"
#include "recorder/SegmentRow.h"
#include "services/ErrorLog.h"
#include "services/RootPaths.h"
#include "services/WallClock.h"

namespace recorder {

namespace {

// A second stream that sent no picture for this long is taken as away: the main stream's
// pictures stand in until it sends again.
constexpr std::int64_t kSecondStreamQuietMs = 4000;

const char* const kLeaseLost =
    "this recorder's lease ran out (no heartbeat reached the database in time): another "
    "recorder may record the view";

// Mode motion decodes the camera's small grey picture for detection, and no picture besides;
// with a second stream the main stream decodes nothing until that one is away.
vistrelon::CameraSession::Options SessionOptions(const RecorderContext& context,
                                                 const RecordedView& view) {
  vistrelon::CameraSession::Options options = context.session;
  options.grey = view.mode == vistrelon::kRecordMotion && view.secondUrl.empty();
  return options;
}

// The second stream is only looked at.
vistrelon::CameraSession::Options SecondStreamOptions(const RecorderContext& context) {
  vistrelon::CameraSession::Options options = context.session;
  options.pictures = false;
  options.grey = true;
  return options;
}

// A grey picture as 24-bit rows, for an event's thumbnail.
vistrelon::Image ColourRows(const vistrelon::GreyPicture& grey) {
  vistrelon::Image image;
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
      live_(context.liveChannel
                ? std::make_unique<LiveFeed>(view_.description, context.liveChannel(view_.key),
                                             context.conversions)
                : nullptr),
      session_(context.owner, SessionOptions(context, view_), this),
      segments_(context.root, view_.key, view_.description, context.policy, *this) {
  if (view_.mode == vistrelon::kRecordMotion) {
    detector_ = std::make_unique<vistrelon::MotionDetector>(view_.motion);
    motion_ = std::make_unique<vistrelon::MotionRecording>(segments_, view_.motionPolicy);
    if (!view_.secondUrl.empty())
      second_ = std::make_unique<vistrelon::CameraSession>(
          context.owner, SecondStreamOptions(context), &secondEvents_);
  }
}

ViewRecorder::~ViewRecorder() {
  Stop();
}

void ViewRecorder::Start() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  const std::int64_t now = context_.now();
  day_ = vistrelon::LocalTimeText(now, "%F");
  std::vector<vistrelon::RecordingRow> rows;
  std::string errorText;
  if (vistrelon::SelectRecordings(view_.key, vistrelon::LocalDayStartMs(now), now, rows,
                                  errorText)) {
    for (const auto& row : rows) {
      todayMs_ += std::max<std::int64_t>(
          0, row.EndMs - std::max(row.StartMs, vistrelon::LocalDayStartMs(now)));
      todayBytes_ += row.Bytes;
    }
  }
  sinceMs_ = now;
  state_ = vistrelon::kStateReconnecting;
  reason_ = "connecting";
  if (!session_.Reconnect(view_.url, errorText)) {
    SetState(vistrelon::kStateRefused, errorText);
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  }
  if (second_) {
    lastSecondPictureMs_ = now;
    if (!second_->Reconnect(view_.secondUrl, errorText)) DetectOnSecond(false, errorText);
  }
}

void ViewRecorder::Halt() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  if (!stopping_) InterruptMotion();
  stopping_ = true;
  segments_.Close();
}

void ViewRecorder::Stop() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  Halt();
  session_.Disconnect();
  if (second_) second_->Disconnect();
}

bool ViewRecorder::MayWrite() {
  if (leaseLost_) return false;
  if (!context_.mayWrite || context_.mayWrite()) return true;
  // Another recorder may have this view by now: not one frame more.
  Halt();
  leaseLost_ = true;
  SetState(vistrelon::kStateNotRecorded, kLeaseLost);
  vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + kLeaseLost);
  std::printf("%s: %s\n", view_.description.c_str(), kLeaseLost);
  std::fflush(stdout);
  return false;
}

void ViewRecorder::OnEncodedFrame(const vistrelon::EncodedFrame& frame) {
  if (stopping_ || !MayWrite()) return;
  // Shown first: writing may wait on the disk, the page should not wait on it.
  if (live_) live_->Frame(frame);
  if (motion_)
    motion_->Frame(frame, context_.now());
  else
    segments_.Frame(frame, context_.now());
}

void ViewRecorder::OnGreyPicture(const vistrelon::GreyPicture& picture, std::int64_t timeMs) {
  // One decoded before detection moved to the second stream is not looked at.
  if (second_ && onSecond_) return;
  Detect(picture, timeMs);
}

void ViewRecorder::SecondStreamEvents::OnGreyPicture(const vistrelon::GreyPicture& picture,
                                                     std::int64_t timeMs) {
  if (view_.stopping_) return;
  view_.lastSecondPictureMs_ = view_.context_.now();
  if (!view_.onSecond_) view_.DetectOnSecond(true, {});
  view_.Detect(picture, timeMs);
}

void ViewRecorder::SecondStreamEvents::OnPicture(vistrelon::Image& picture) {
  view_.TakeColour(*view_.second_, picture);
}

void ViewRecorder::OnPicture(vistrelon::Image& picture) {
  TakeColour(session_, picture);
}

vistrelon::CameraSession& ViewRecorder::DetectingSession() {
  return second_ && onSecond_ ? *second_ : session_;
}

void ViewRecorder::AskColour(const vistrelon::GreyPicture& like) {
  if (like.Empty()) return;
  vistrelon::CameraSession& session = DetectingSession();
  session.SetShownSize(vistrelon::kThumbnailWidth,
                       std::max(1, vistrelon::kThumbnailWidth * like.height / like.width));
  session.Wish().noPicture.store(false, std::memory_order_relaxed);
  colourAsked_ = true;
  colourOfPeak_ = false;
}

void ViewRecorder::StopAskingColour() {
  colourAsked_ = false;
  session_.Wish().noPicture.store(true, std::memory_order_relaxed);
  if (second_) second_->Wish().noPicture.store(true, std::memory_order_relaxed);
}

void ViewRecorder::TakeColour(vistrelon::CameraSession& from, const vistrelon::Image& picture) {
  if (!colourAsked_ || &from != &DetectingSession() || picture.Empty()) return;
  StopAskingColour();
  peakColour_ = picture;
  colourOfPeak_ = true;
  // The first colour picture of an event replaces the grey one written at its start (the
  // command may be showing it); later ones wait for the event's end.
  if (thumbnail_.empty() || (colourWritten_ && motion_->InEvent())) return;
  std::string errorText;
  if (!vistrelon::WriteThumbnail(peakColour_, thumbnail_, errorText))
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  colourWritten_ = true;
}

void ViewRecorder::SecondStreamEvents::OnOutageChanged() {
  const vistrelon::Outage& outage = view_.second_->CurrentOutage();
  if (view_.stopping_ || !view_.onSecond_ || outage.state == vistrelon::OutageState::None) return;
  view_.DetectOnSecond(false, vistrelon::EndReasonText(outage.end));
}

void ViewRecorder::Detect(const vistrelon::GreyPicture& picture, std::int64_t timeMs) {
  if (stopping_ || !motion_ || !MayWrite()) return;
  // Both streams' pictures and the main stream's frames are stamped by the same wall clock as
  // they arrive, so an event's start picks the right frames of the seconds before it.
  const vistrelon::MotionStep step = motion_->Decision(detector_->Feed(picture, timeMs), timeMs);
  MotionStepTaken(step, &picture);
}

void ViewRecorder::DetectOnSecond(bool second, const std::string& why) {
  StopAskingColour();
  onSecond_ = second;
  session_.Wish().grey.store(!second, std::memory_order_relaxed);
  // What the detector learnt is of the other stream's pictures: an event going on ends here
  // (its recording runs on for the seconds after it) and the new stream's scene is learnt.
  if (motion_->InEvent()) {
    vistrelon::MotionDecision ended;
    ended.ended = true;
    MotionStepTaken(motion_->Decision(ended, context_.now()), nullptr);
  }
  detector_->Reset();
  vistrelon::WriteErrorLog(
      "Recorder: " + view_.description + ": " +
      (second ? std::string("motion detected on the second stream again")
              : "the second stream is away (" + why + "): motion detected on the main stream"));
  SetState({}, {});
}

void ViewRecorder::MotionStepTaken(const vistrelon::MotionStep& step,
                                   const vistrelon::GreyPicture* picture) {
  std::string errorText;
  if (step.begun) {
    eventKey_ = 0;
    thumbnail_.clear();
    colourWritten_ = false;
    peak_ = picture ? *picture : vistrelon::GreyPicture{};
    if (picture) AskColour(*picture);
    if (picture && (!vistrelon::NewThumbnailPath(context_.root, view_.key, step.eventStartMs,
                                                 thumbnail_, errorText) ||
                    !vistrelon::WriteThumbnail(ColourRows(*picture), thumbnail_, errorText))) {
      vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
      thumbnail_.clear();
    }
    vistrelon::MotionEventRow row;
    row.ViewGUID = view_.key;
    // Its picture's path is relative to this recorder's root: readers find the root by the name.
    row.Recorder = context_.name;
    row.StartMs = step.eventStartMs;
    row.PeakPercent = step.peakPercent;
    row.ThumbnailPath = vistrelon::RootRelativePath(context_.root, thumbnail_);
    if (!vistrelon::InsertMotionEvent(row, eventKey_, errorText)) {
      eventKey_ = 0;
      vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
    }
    if (context_.motionCommand)
      context_.motionCommand->Run(view_.description, step.eventStartMs, thumbnail_, errorText);
  } else if (step.peak && picture) {
    peak_ = *picture;
    AskColour(*picture);
  }
  if (!step.ended) return;
  // The event's picture is of its largest change: in colour when its colour picture came, grey
  // until it comes (it is written when it does).
  if (!thumbnail_.empty() && !peak_.Empty() &&
      !vistrelon::WriteThumbnail(colourOfPeak_ ? peakColour_ : ColourRows(peak_), thumbnail_,
                                 errorText))
    vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  if (eventKey_ != 0) {
    vistrelon::MotionEventRow row;
    row.Key = eventKey_;
    row.EndMs = step.eventEndMs;
    row.PeakPercent = step.peakPercent;
    row.ThumbnailPath = vistrelon::RootRelativePath(context_.root, thumbnail_);
    if (!vistrelon::UpdateMotionEvent(row, errorText))
      vistrelon::WriteErrorLog("Recorder: " + view_.description + ": " + errorText);
  }
  eventKey_ = 0;
  peak_ = {};
}

void ViewRecorder::InterruptMotion() {
  if (!motion_) return;
  MotionStepTaken(motion_->Interrupt(context_.now()), nullptr);
  detector_->Reset();
}

void ViewRecorder::OnStatus(vistrelon::SessionStatus) {
  SetState({}, {});
}

void ViewRecorder::OnOutageChanged() {
  // Pictures stopped: an event cannot go on, and the background is learnt again after.
  if (session_.CurrentOutage().state != vistrelon::OutageState::None) InterruptMotion();
  SetState({}, {});
}

void ViewRecorder::OnReconnectScheduled(const vistrelon::EndInfo& end, std::chrono::seconds) {
  if (live_) live_->Break();
  SetState(vistrelon::kStateReconnecting, vistrelon::EndReasonText(end));
}

void ViewRecorder::Rename(const std::string& description) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  view_.description = description;
  segments_.SetTitle(description);
}

void ViewRecorder::Tick() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  if (!MayWrite()) return;
  const std::int64_t now = context_.now();
  if (motion_ && !stopping_) motion_->Tick(now);
  if (second_ && onSecond_ && !stopping_ && now - lastSecondPictureMs_ > kSecondStreamQuietMs)
    DetectOnSecond(false, "no picture for " + std::to_string(kSecondStreamQuietMs / 1000) + " s");
  segments_.Tick(now);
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
  if (leaseLost_) {
    s = vistrelon::kStateNotRecorded;
    r = kLeaseLost;
  }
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
        if (session_.IsConnected() && motion_ && !motion_->Recording()) {
          // Between events nothing is written, and that is as it should be.
          s = vistrelon::kStateRecording;
          r = second_ && !onSecond_
                  ? "waiting for motion (the second stream is away: detected on the main stream)"
                  : "waiting for motion";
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
  if (s == state_ && r == reason_) return;
  if (s != state_) sinceMs_ = context_.now();
  state_ = s;
  reason_ = r;
}

void ViewRecorder::UpdateIndex(const vistrelon::SegmentInfo& segment, bool open, bool clean) {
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
  const vistrelon::RecordingRow row =
      SegmentRow(view_.key, segment, context_.root, context_.name, true, false);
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
  if (segment.endUtcMs < dayStart) return;
  todayMs_ += segment.endUtcMs - std::max(segment.startUtcMs, dayStart);
  todayBytes_ += segment.bytes;
}

void ViewRecorder::RecordStateChanged(vistrelon::RecordState, const std::string&) {
  SetState({}, {});
}

std::string ViewRecorder::DetectionFigures() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  if (!second_) return {};
  return "pictures decoded for motion: " + std::to_string(second_->Stats().greyPictures.load()) +
         " of the second stream, " + std::to_string(session_.Stats().greyPictures.load()) +
         " of the main stream";
}

vistrelon::RecorderStatusRow ViewRecorder::Status() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  vistrelon::RecorderStatusRow row;
  row.Recorder = context_.name;
  row.ViewGUID = view_.key;
  row.State = state_;
  row.Reason = reason_;
  row.SinceMs = sinceMs_;
  row.UpdatedMs = context_.now();
  row.TodaySeconds = todayMs_ / 1000;
  row.TodayBytes = todayBytes_;
  if (segments_.IsWriting()) {
    const vistrelon::SegmentInfo& current = segments_.Current();
    row.Segment = current.path;
    const std::int64_t dayStart = vistrelon::LocalDayStartMs(row.UpdatedMs);
    row.TodaySeconds +=
        std::max<std::int64_t>(0, current.endUtcMs - std::max(current.startUtcMs, dayStart)) / 1000;
    row.TodayBytes += current.bytes;
  }
  return row;
}

}  // namespace recorder
