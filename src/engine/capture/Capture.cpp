#include "engine/capture/Capture.h"

#include <cmath>
#include <stdexcept>

#include "engine/avi/StreamNameText.h"
#include "engine/capture/CaptureCount.h"
#include "engine/codec/JpegCodec.h"
#include "services/CaptureFolders.h"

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
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

Capture::~Capture() {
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

bool Capture::OpenFile() {
  bool compressed = false;
  std::string inner;
  if (!AVI_FileCreateStream(captureFile_, listener_->CapturePicture(), aviFile_, aviStream_,
                            compressed, inner, streamName_, codec_, quality_, framesPerSecond_,
                            secondsDivisor_))
    throw std::runtime_error(inner);
  listener_->OnFileOpened(captureFile_);
  return compressed;
}

void Capture::OpenCameraFile(const EncodedFrame& frame) {
  int width = frame.width, height = frame.height;
  if ((width <= 0 || height <= 0) && frame.codec == "MJPG")
    JpegFrameSize(frame.data, frame.size, width, height);
  const bool rate = frame.rateNum > 0 && frame.rateDen > 0;
  std::string inner;
  if (!AVI_FileCreateEncodedStream(captureFile_, frame.codec, width, height, aviFile_, aviStream_,
                                   inner, streamName_, rate ? frame.rateNum : 10,
                                   rate ? frame.rateDen : 1)) {
    // Half-created objects must not take the frames that follow.
    std::string ignored;
    AVI_Release(aviFile_, aviStream_, ignored);
    throw std::runtime_error(inner);
  }
  fileCodec_ = frame.codec;
  needKey_ = false;
  listener_->OnFileOpened(captureFile_);
}

void Capture::CloseFile() {
  const bool open = aviFile_ != nullptr;
  const std::int64_t frames = open ? aviFile_->FramesWritten() : 0;
  std::string inner;
  const bool released = AVI_Release(aviFile_, aviStream_, inner);
  if (open) listener_->OnFileClosed(captureFile_, frames);
  if (!released) throw std::runtime_error(inner);
}

CaptureStartResult Capture::StartCapture(const TCaptureParamsRec& params) {
  CaptureStartResult result;
  try {
    std::string inner;
    if (!StopCapture(inner, true)) throw std::runtime_error(inner);
    // The viewer offers no third capture; the engine keeps the rule too.
    if (ActiveCaptureCount() >= kMaxActiveCaptures)
      throw std::runtime_error("Two captures are running already; a third cannot start.");
    streamName_ = CutStreamName(params.streamName);
    codec_ = params.codec;
    quality_ = params.quality;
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
    if (!MakeCapFilename(params.folder, params.captureName, captureFile_, inner, ".avi"))
      throw std::runtime_error(inner);
    captureFolder_ = params.folder;
    captureName_ = params.captureName;
    frameIndex_ = 0;
    captureElapsed_ = 0;
    captureBytes_ = 0;
    lastFrameBytes_ = 0;
    paused_ = false;
    copy_ = codec_ == kCopyCodec;
    needKey_ = true;
    rotateDue_ = false;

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
    result.compressed = copy_ ? true : OpenFile();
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
  errorText.clear();
  try {
    std::string inner;
    if (!owner_->DestroyHiResTimer(frameTimer_, inner)) throw std::runtime_error(inner);
    if (!owner_->DestroyHiResTimer(secondTimer_, inner)) throw std::runtime_error(inner);
    // A tick handed over before the timers went is handled before the file closes.
    owner_->DeliverPending();
    std::string releaseError;
    try {
      CloseFile();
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
  if (!aviFile_ || !aviStream_ || paused_ || copy_) return;
  std::string t1;
  if (AVI_AddFrame(aviStream_, listener_->CapturePicture(), frameIndex_, lastFrameBytes_, t1))
    return;
  FrameFailed(t1);
}

void Capture::FrameFailed(const std::string& text) {
  std::string t2;
  if (!StopCapture(t2, true)) listener_->OnFrameError(t2);
  listener_->OnFrameError(text);
}

void Capture::SetPaused(bool paused) {
  paused_ = paused;
  if (paused) needKey_ = true;
}

void Capture::RotateAtKeyFrame(const EncodedFrame& frame) {
  try {
    rotateDue_ = false;
    captureElapsed_ = 0;
    captureBytes_ = 0;
    CloseFile();
    captureFolder_ = RotationFolder(captureFolder_, clock_());
    std::string inner;
    if (!MakeCapFilename(captureFolder_, captureName_, captureFile_, inner, ".avi"))
      throw std::runtime_error(inner);
    frameIndex_ = 0;
    OpenCameraFile(frame);
  } catch (const std::exception& e) {
    PostCaptureError(e.what());
  }
}

void Capture::CameraFrame(const EncodedFrame& frame) {
  // Frames come only while the camera sends: after a pause they are the camera back.
  if (!capturing_ || !copy_ || frame.data == nullptr || frame.size == 0) return;
  if (!aviFile_) {
    // A rotation that failed has its error on the way; nothing more goes on disk.
    if (!frame.keyFrame || captureFile_.empty()) return;
    try {
      OpenCameraFile(frame);
    } catch (const std::exception& e) {
      captureFile_.clear();
      FrameFailed(e.what());
      return;
    }
  } else if (frame.keyFrame && rotateDue_) {
    RotateAtKeyFrame(frame);
    if (!aviFile_) {
      captureFile_.clear();
      return;
    }
  } else if (needKey_ && !frame.keyFrame) {
    return;
  }
  // A camera that changed its codec cannot go on in this stream; the next file takes it.
  if (frame.codec != fileCodec_) return;
  needKey_ = false;
  std::string t1;
  if (!AVI_AddEncodedFrame(aviStream_, frame.data, frame.size, frame.keyFrame, frameIndex_,
                           lastFrameBytes_, t1))
    FrameFailed(t1);
}

void Capture::PostCaptureError(const std::string& text) {
  std::weak_ptr<bool> alive = alive_;
  owner_->Post([this, alive, text] {
    if (alive.lock()) listener_->OnCaptureError(text);
  });
}

void Capture::SecondTick() {
  if (!aviFile_ || !aviStream_) return;
  try {
    captureElapsed_ += 1000;
    std::string inner;
    if (!AVI_Flush(aviFile_, inner)) throw std::runtime_error(inner);
    // The size limit bounds the file: what has really been written, headers and indexes
    // included, not one frame a second.
    captureBytes_ = static_cast<std::int64_t>(aviFile_->BytesWritten());
    if (!rotateDue_ && (captureElapsed_ >= maxDuration_ || captureBytes_ >= maxFileSize_)) {
      captureElapsed_ = 0;
      captureBytes_ = 0;
      if (!capOneCycle_ && copy_) {
        // Every file starts with a key frame: the old one takes the frames until then.
        rotateDue_ = true;
      } else if (!capOneCycle_) {
        CloseFile();
        captureFolder_ = RotationFolder(captureFolder_, clock_());
        if (!MakeCapFilename(captureFolder_, captureName_, captureFile_, inner, ".avi"))
          throw std::runtime_error(inner);
        frameIndex_ = 0;
        OpenFile();
      } else if (!StopCapture(inner, true)) {
        throw std::runtime_error(inner);
      }
    }
  } catch (const std::exception& e) {
    PostCaptureError(e.what());
  }
}

}  // namespace vistrelon
