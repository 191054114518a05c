#include "engine/capture/Capture.h"

#include "engine/thread/ThreadCheck.h"

#include <cmath>
#include <stdexcept>

#include "engine/avi/StreamNameText.h"
#include "engine/capture/CaptureCount.h"
#include "engine/capture/WeekdayPairRotation.h"

namespace vistrelon {

namespace {

CaptureListener& NoCaptureListener() {
  static CaptureListener none;
  return none;
}

}  // namespace

Capture::Capture(std::shared_ptr<OwnerThread> owner, Listener* listener, Clock clock)
    : owner_(std::move(owner)),
      listener_(listener ? listener : &NoCaptureListener()),
      clock_(std::move(clock)) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

Capture::~Capture() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  listener_ = &NoCaptureListener();
  std::string ignored;
  StopCapture(ignored, false);
  alive_.reset();
}

std::int32_t Capture::FrameIntervalFor(std::int32_t framesPerSecond, std::int32_t secondsDivisor) {
  // nearbyint rounds ties to even in the default rounding mode.
  return static_cast<std::int32_t>(std::nearbyint(
      1000.0 / (static_cast<double>(framesPerSecond) / static_cast<double>(secondsDivisor))));
}

void Capture::FileOpened(const std::string& file) {
  listener_->OnFileOpened(file);
}

void Capture::FileClosed(const std::string& file, std::int64_t frames) {
  listener_->OnFileClosed(file, frames);
}

CaptureStartResult Capture::StartCapture(const TCaptureParamsRec& params) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  CaptureStartResult result;
  try {
    std::string inner;
    if (!StopCapture(inner, true)) throw std::runtime_error(inner);
    // The viewer offers no third capture; the engine keeps the rule too.
    if (ActiveCaptureCount() >= kMaxActiveCaptures)
      throw std::runtime_error("Two captures are running already; a third cannot start.");
    streamName_ = CutStreamName(params.streamName);
    // Compared as unsigned: negative values fall back as well.
    const auto fps = static_cast<std::uint32_t>(params.framesPerSecond);
    framesPerSecond_ = (fps == 0 || fps > 30) ? 8 : params.framesPerSecond;
    const auto divisor = static_cast<std::uint32_t>(params.secondsDivisor);
    secondsDivisor_ = (divisor == 0 || divisor > 60) ? 1 : params.secondsDivisor;
    frameInterval_ = FrameIntervalFor(framesPerSecond_, secondsDivisor_);
    capOneCycle_ = params.capOneCycle;
    maxDuration_ =
        (params.maxDuration < 60000 || params.maxDuration > 1800000) ? 1800000 : params.maxDuration;
    maxFileSize_ = (params.maxFileSize < 50000000 || params.maxFileSize > 2000000000)
                       ? 2000000000
                       : params.maxFileSize;
    rotation_.Begin(std::make_unique<WeekdayPairRotation>(params.folder, params.captureName),
                    maxDuration_, maxFileSize_);
    paused_ = false;
    copy_ = params.codec == kCopyCodec;
    pictureFeed_.reset();
    cameraFeed_.reset();
    if (copy_)
      cameraFeed_ = std::make_unique<CameraFrameFeed>(
          rotation_, streamName_, [this](const std::string& text) { StreamChanged(text); });
    else
      pictureFeed_ = std::make_unique<PictureFeed>(
          rotation_, PictureFeed::Format{streamName_, params.codec, params.quality,
                                         framesPerSecond_, secondsDivisor_});

    // The timers call back only while this object lives: the destructor destroys them. The
    // camera's frames come as they are sent, not at the frame pace.
    if (!copy_ && !owner_->CreateHiResTimer(
                      static_cast<std::uint32_t>(frameInterval_), [this] { FrameTick(); },
                      frameTimer_, inner))
      throw std::runtime_error(inner);
    if (!owner_->CreateHiResTimer(
            1000, [this] { SecondTick(); }, secondTimer_, inner))
      throw std::runtime_error(inner);
    // The file of the camera's frames opens at the first key frame; they are compressed.
    result.compressed = copy_ ? true : pictureFeed_->Open(listener_->CapturePicture());
    ChangeActiveCaptureCount(true);
    counted_ = true;
    capturing_ = true;
    listener_->OnCaptureStatus(SessionStatus::CaptureStarted);
    result.started = true;
  } catch (const std::exception& e) {
    // What was created stays for the next StopCapture; the tick handlers ignore a capture
    // without both AVI objects.
    result.errorText = std::string("StartCapture exception: ") + e.what();
  }
  return result;
}

bool Capture::StopCapture(std::string& errorText, bool notify) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  errorText.clear();
  try {
    std::string inner;
    if (!owner_->DestroyHiResTimer(frameTimer_, inner)) throw std::runtime_error(inner);
    if (!owner_->DestroyHiResTimer(secondTimer_, inner)) throw std::runtime_error(inner);
    // A tick handed over before the timers went is handled before the file closes.
    owner_->DeliverPending();
    std::string releaseError;
    try {
      if (cameraFeed_) cameraFeed_->DeclareRate();
      rotation_.Close();
    } catch (const std::exception& e) {
      releaseError = e.what();
    }
    // A file that could not be completed still ends the capture: the file stays as it was at
    // its last flush, and the count must not keep a capture that no longer runs.
    if (counted_) {
      ChangeActiveCaptureCount(false);
      counted_ = false;
    }
    if (capturing_) {
      capturing_ = false;
      if (notify) listener_->OnCaptureStatus(SessionStatus::CaptureStopped);
    }
    if (!releaseError.empty()) throw std::runtime_error(releaseError);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("StopCapture exception: ") + e.what();
    return false;
  }
}

void Capture::FrameTick() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  if (!pictureFeed_ || !rotation_.IsOpen() || paused_) return;
  const Image& picture = listener_->CapturePicture();
  const bool changed = !pictureFeed_->Fits(picture);
  // The size budget is checked before every frame, not once a second: a second of large
  // frames would pass it by far.
  const bool full = rotation_.SizeBudgetReached();
  if (full && capOneCycle_ && !changed) {
    std::string inner;
    if (!StopCapture(inner, true)) PostCaptureError(inner);
    return;
  }
  if (changed || full) {
    if (changed)
      StreamChanged("the camera's picture changed from " +
                    CameraFrameFeed::StreamText({}, pictureFeed_->Width(), pictureFeed_->Height()) +
                    " to " + CameraFrameFeed::StreamText({}, picture.width, picture.height) +
                    ": a new file begins");
    try {
      rotation_.RestartCounts();
      pictureFeed_->Rotate(clock_(), picture);
    } catch (const std::exception& e) {
      // Ends like a failed rotation at the one-second tick.
      PostCaptureError(e.what());
      return;
    }
  }
  std::string t1;
  if (pictureFeed_->Write(picture, t1)) return;
  FrameFailed(t1);
}

void Capture::StreamChanged(const std::string& text) {
  listener_->OnStreamChanged(text);
}

void Capture::FrameFailed(const std::string& text) {
  std::string t2;
  if (!StopCapture(t2, true)) listener_->OnFrameError(t2);
  listener_->OnFrameError(text);
}

void Capture::SetPaused(bool paused) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  paused_ = paused;
  if (paused && cameraFeed_) cameraFeed_->WaitForKeyFrame();
}

void Capture::CameraFrame(const EncodedFrame& frame) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  // Frames come only while the camera sends: after a pause they are the camera back.
  if (!capturing_ || !cameraFeed_ || frame.data == nullptr || frame.size == 0) return;
  // The size budget before every frame; the next file still starts on a key frame, so a file
  // passes its limit by one group of pictures at most.
  if (rotation_.SizeBudgetReached() && !cameraFeed_->RotationDue()) {
    rotation_.RestartCounts();
    if (capOneCycle_) {
      std::string inner;
      if (!StopCapture(inner, true)) PostCaptureError(inner);
      return;
    }
    cameraFeed_->RotateAtNextKeyFrame();
  }
  std::string text;
  switch (cameraFeed_->Frame(frame, clock_, text)) {
    case CameraFrameFeed::Outcome::Done:
      break;
    case CameraFrameFeed::Outcome::FrameFailed:
      FrameFailed(text);
      break;
    case CameraFrameFeed::Outcome::RotationFailed:
      PostCaptureError(text);
      break;
  }
}

void Capture::PostCaptureError(const std::string& text) {
  std::weak_ptr<bool> alive = alive_;
  owner_->Post([this, alive, text] {
    if (alive.lock()) listener_->OnCaptureError(text);
  });
}

void Capture::SecondTick() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  if (!rotation_.IsOpen()) return;
  try {
    if (cameraFeed_) cameraFeed_->DeclareRate();
    rotation_.Flush();
    const bool waiting = cameraFeed_ && cameraFeed_->RotationDue();
    if (!waiting && rotation_.LimitReached()) {
      rotation_.RestartCounts();
      std::string inner;
      if (!capOneCycle_ && cameraFeed_) {
        // Every file starts with a key frame: the old one takes the frames until then.
        cameraFeed_->RotateAtNextKeyFrame();
      } else if (!capOneCycle_) {
        pictureFeed_->Rotate(clock_(), listener_->CapturePicture());
      } else if (!StopCapture(inner, true)) {
        throw std::runtime_error(inner);
      }
    }
  } catch (const std::exception& e) {
    PostCaptureError(e.what());
  }
}

}  // namespace vistrelon
