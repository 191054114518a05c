#include "engine/session/CameraSession.h"

#include "engine/thread/ThreadCheck.h"

#include "engine/session/ReconnectPolicy.h"

#include <algorithm>

namespace vistrelon {

namespace {

CameraSession::Listener& NoSessionListener() {
  static CameraSession::Listener none;
  return none;
}

}  // namespace

CameraSession::CameraSession(std::shared_ptr<OwnerThread> owner, Options options,
                             Listener* listener, Capture::Clock clock)
    : owner_(std::move(owner)),
      listener_(listener ? listener : &NoSessionListener()),
      options_(options),
      clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }),
      full_(options_.source.limits.maxPicturePixels),
      capture_(owner_, &captureEvents_, clock_),
      stream_(owner_, &streamEvents_, options_.source) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  SetShownSize(options_.shownWidth, options_.shownHeight);
  stream_.Wish().noPicture.store(!options_.pictures, std::memory_order_relaxed);
  stream_.Wish().grey.store(options_.grey, std::memory_order_relaxed);
}

CameraSession::~CameraSession() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  // The owner may be half destroyed by now: nothing reaches it any more. Completes a running
  // capture's file; no try is left behind.
  listener_ = &NoSessionListener();
  Disconnect();
}

void CameraSession::StreamEvents::OnFrame(const EncodedFrame& frame, Image* picture) {
  session_.FrameArrived(frame, picture);
}

void CameraSession::StreamEvents::OnStatus(SessionStatus status) {
  session_.StreamStatus(status);
}

bool CameraSession::StreamEvents::StopCaptureForDisconnect(std::string& errorText) {
  return session_.StopCaptureOnDisconnect(errorText);
}

void CameraSession::StreamEvents::ClearPicture() {
  session_.ClearPicture();
}

const Image& CameraSession::CaptureEvents::CapturePicture() {
  return session_.FullPicture();
}

void CameraSession::CaptureEvents::OnCaptureStatus(SessionStatus status) {
  session_.UpdateFullSizeWish();
  session_.stream_.HandleStatus(status);
}

void CameraSession::CaptureEvents::OnCaptureError(const std::string& text) {
  // A failed rotation ends the camera's connection, not only the capture.
  session_.Disconnect();
  session_.Tell(SessionStatus::Disconnected);
  session_.listener_->OnError(text);
}

void CameraSession::CaptureEvents::OnFrameError(const std::string& text) {
  session_.listener_->OnError(text);
}

void CameraSession::CaptureEvents::OnFileOpened(const std::string& file) {
  session_.listener_->OnFileOpened(file);
}

void CameraSession::CaptureEvents::OnFileClosed(const std::string& file, std::int64_t frames) {
  session_.listener_->OnFileClosed(file, frames);
}

void CameraSession::CaptureEvents::OnStreamChanged(const std::string& text) {
  session_.listener_->OnStreamChanged(text);
}

bool CameraSession::Reconnect(const std::string& url, std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  CancelRetry();
  userEnding_ = true;
  const bool ok = stream_.Reconnect(url, errorText);
  userEnding_ = false;
  quiet_ = false;
  attempt_ = 0;
  url_ = ok ? url : std::string();
  outage_ = Outage{};
  capture_.SetPaused(false);
  OutageChanged();
  return ok;
}

bool CameraSession::Disconnect(std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  CancelRetry();
  const bool wasAway = outage_.state != OutageState::None;
  userEnding_ = true;
  const bool ok = stream_.Disconnect(errorText);
  userEnding_ = false;
  quiet_ = false;
  attempt_ = 0;
  // Even when the reader could not be stopped in time nothing tries again.
  url_.clear();
  outage_ = Outage{};
  capture_.SetPaused(false);
  if (wasAway) {
    // No reader was there to say so: the owner learns that the capture armed through the
    // outage has ended, and that the camera is not coming back.
    Tell(SessionStatus::Disconnected);
    OutageChanged();
  }
  return ok;
}

void CameraSession::Disconnect() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  std::string ignored;
  Disconnect(ignored);
}

bool CameraSession::IsConnected() const {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  return stream_.IsConnected() && !quiet_;
}

bool CameraSession::IsReconnecting() const {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  return outage_.state == OutageState::Waiting || outage_.state == OutageState::Trying;
}

void CameraSession::ClearPicture() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  picture_.Clear();
  full_.Clear();
}

void CameraSession::SetShownSize(int width, int height) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  DecodeWish& wish = stream_.Wish();
  wish.width.store(std::max(width, 0), std::memory_order_relaxed);
  wish.height.store(std::max(height, 0), std::memory_order_relaxed);
}

void CameraSession::UpdateFullSizeWish() {
  // Only a capture that re-encodes pictures needs them at full size; a copy capture takes the
  // camera's own frames.
  const bool reencodes = capture_.IsCapturing() && !capture_.CopiesCameraFrames();
  stream_.Wish().fullSize.store(reencodes, std::memory_order_relaxed);
}

const Image& CameraSession::FullPicture() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  return full_.Get(picture_, cameraWidth_, cameraHeight_, picturesShown_,
                   [this](Image& picture) { listener_->OnFullPicture(picture); });
}

CaptureStartResult CameraSession::StartCapture(const TCaptureParamsRec& params) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  // The file takes the size of its first picture: it must be the camera's.
  if (params.codec != Capture::kCopyCodec)
    stream_.Wish().fullSize.store(true, std::memory_order_relaxed);
  const CaptureStartResult result = capture_.StartCapture(params);
  UpdateFullSizeWish();
  return result;
}

bool CameraSession::StopCapture(std::string& errorText, bool notify) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  const bool ok = capture_.StopCapture(errorText, notify);
  UpdateFullSizeWish();
  return ok;
}

bool CameraSession::WillRetry(const EndInfo& end) const {
  return options_.autoReconnect && !userEnding_ && !url_.empty() && ShouldReconnect(end.reason);
}

bool CameraSession::StopCaptureOnDisconnect(std::string& errorText) {
  // A drop that a try will mend keeps the capture armed; everything else ends it, as a
  // disconnect always does.
  if (!userEnding_ && (WillRetry(stream_.LastEnd()) || tryFailedToStart_)) return true;
  return capture_.StopCapture(errorText, false);
}

void CameraSession::FrameArrived(const EncodedFrame& frame, Image* picture) {
  listener_->OnEncodedFrame(frame);
  if (frame.grey && !frame.grey->Empty())
    listener_->OnGreyPicture(
        *frame.grey,
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch()).count());
  // A capture of the camera's own frames needs no picture.
  capture_.CameraFrame(frame);
  const bool shown = picture && !picture->Empty();
  // An owner that wants no picture (the recorder) has the camera back with its first frame.
  if (!shown && !stream_.Wish().noPicture.load(std::memory_order_relaxed)) return;
  if (shown) {
    // The reader waits meanwhile; it decodes its next frame into the memory handed back.
    std::swap(picture_, *picture);
    ++picturesShown_;
    cameraWidth_ = frame.width > 0 ? frame.width : picture_.width;
    cameraHeight_ = frame.height > 0 ? frame.height : picture_.height;
    // Kept for a full-size snapshot or capture start while only a smaller picture is shown.
    full_.Keep(frame, picture_, cameraWidth_, cameraHeight_);
    // A capture that ended on its own (a drop, a failed rotation) no longer needs full size.
    UpdateFullSizeWish();
  }
  attempt_ = 0;
  outage_.hadPicture = true;
  outage_.lastPicture = clock_();
  capture_.SetPaused(false);
  if (shown) listener_->OnPicture(picture_);
  if (quiet_ || outage_.state != OutageState::None) {
    // The camera is back.
    const bool tell = quiet_;
    quiet_ = false;
    outage_.state = OutageState::None;
    outage_.end = EndInfo{};
    if (tell) Tell(SessionStatus::Connected);
    OutageChanged();
  }
}

void CameraSession::StreamStatus(SessionStatus status) {
  if (status == SessionStatus::Connected) {
    // A try tells nothing until its first picture.
    if (!quiet_) Tell(status);
    return;
  }
  if (status != SessionStatus::Disconnected) {
    Tell(status);
    return;
  }
  const EndInfo end = stream_.LastEnd();
  const bool ownerThinksConnected = !quiet_;
  quiet_ = false;
  if (WillRetry(end)) {
    capture_.SetPaused(true);
    ScheduleRetry(end);
    if (ownerThinksConnected) Tell(SessionStatus::Disconnected);
    return;
  }
  CancelRetry();
  if (options_.autoReconnect && !userEnding_ && end.reason != EndReason::None &&
      end.reason != EndReason::Requested) {
    // Nothing will mend it (a refused login): say why, and leave the rest to the user.
    outage_.state = OutageState::GaveUp;
    outage_.end = end;
  }
  capture_.SetPaused(false);
  Tell(SessionStatus::Disconnected);
  OutageChanged();
}

void CameraSession::ScheduleRetry(const EndInfo& end) {
  CancelRetry();
  const std::chrono::seconds delay = ReconnectDelay(attempt_++);
  outage_.state = OutageState::Waiting;
  outage_.end = end;
  outage_.delay = delay;
  outage_.retryAt = std::chrono::steady_clock::now() + delay;
  std::string error;
  if (!owner_->CreateHiResTimer(
          static_cast<std::uint32_t>(std::chrono::milliseconds(delay).count()), [this] { Retry(); },
          retryTimer_, error)) {
    // Without a timer there is no try: the drop ends the connection as it would without
    // reconnection.
    outage_.state = OutageState::GaveUp;
    std::string ignored;
    capture_.StopCapture(ignored, false);
    capture_.SetPaused(false);
    OutageChanged();
    return;
  }
  listener_->OnReconnectScheduled(end, delay);
  OutageChanged();
}

void CameraSession::CancelRetry() {
  if (retryTimer_ == 0) return;
  std::string ignored;
  owner_->DestroyHiResTimer(retryTimer_, ignored);
  retryTimer_ = 0;
}

void CameraSession::Retry() {
  // The owner's timers are periodic: this one has done its work.
  CancelRetry();
  if (url_.empty() || outage_.state != OutageState::Waiting) return;
  outage_.state = OutageState::Trying;
  quiet_ = true;
  OutageChanged();
  std::string error;
  if (stream_.Connect(url_, error) && stream_.StartReader(error)) return;
  // The try could not even start: tidy up what it made and wait for the next one.
  quiet_ = false;
  tryFailedToStart_ = true;
  stream_.Disconnect();
  tryFailedToStart_ = false;
  ScheduleRetry(EndInfo{EndReason::Fault, 0, error});
}

void CameraSession::Tell(SessionStatus status) {
  listener_->OnStatus(status);
}

void CameraSession::OutageChanged() {
  listener_->OnOutageChanged();
}

}  // namespace vistrelon
