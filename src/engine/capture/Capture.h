// Capture of a camera into AVI files, as the camera viewer frame does it: a one-second timer
// counts time and size, flushes the file and, at the duration limit or the size budget,
// rotates to the next file (FileRotation; the tile's names are the weekday "-a"/"-b" pair,
// WeekdayPairRotation) or, in one-cycle mode, stops. Two feeds write through the rotation:
// a PictureFeed appends the shown picture at each tick of a frame-pace timer; with codec
// "copy" a CameraFrameFeed keeps the camera's own frames instead (no frame-pace timer, no
// picture; the owner hands every frame as the camera sent it to CameraFrame). A camera that
// changes its codec or picture size starts the next file at once, and the listener is told.
//
// A plain object on its owner's thread: the timers are the owner thread's, every handler runs
// there, and the owner hears of it through its CaptureListener (CameraSession does: the
// status goes to its CameraStream's HandleStatus, capture errors to a disconnect).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/avi/AviFunctions.h"
#include "engine/base/Image.h"
#include "engine/capture/CameraFrameFeed.h"
#include "engine/capture/CaptureListener.h"
#include "engine/capture/FileRotation.h"
#include "engine/capture/PictureFeed.h"
#include "engine/source/FrameSource.h"
#include "engine/thread/OwnerThread.h"
#include "services/CaptureSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

struct CaptureStartResult {
  bool started = false;
  bool compressed = false;  // the codec's compressor was found
  std::string errorText;    // "StartCapture exception: ..." when not started
  explicit operator bool() const { return started; }
};

class Capture : private FileRotation::Events {
 public:
  using Clock = std::function<DateTime()>;
  using Listener = CaptureListener;

  // listener: may be null; it must outlive the capture. clock gives "today" for the weekday
  // folder of a rotation; the system clock when empty.
  Capture(std::shared_ptr<OwnerThread> owner, Listener* listener, Clock clock = {});
  // Stops a running capture without telling the listener.
  ~Capture() override;
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Stops a running capture first. Rate fps frames per divisor seconds (fps 1..30 else 8,
  // divisor 1..60 else 1), maxDuration 60000..1800000 ms and maxFileSize
  // 50000000..2000000000 bytes (else the largest); the stream name is cut to 64 characters.
  CaptureStartResult StartCapture(const TCaptureParamsRec& params);
  // Ends the capture and completes its file; CaptureStopped when notify and a capture ran. Doing
  // nothing succeeds. Failure text "StopCapture exception: ...".
  bool StopCapture(std::string& errorText, bool notify);
  bool IsCapturing() const { return capturing_; }

  // While the camera is away the capture stays armed but writes no frames (a frozen picture
  // is not footage); the one-second ticks go on counting, flushing and rotating. A capture
  // of the camera's frames gets none while the camera is away; after a pause it goes on at
  // the camera's next key frame, since the frames before it cannot be decoded.
  void SetPaused(bool paused);
  bool IsPaused() const { return paused_; }

  // The timer handlers; the timers StartCapture creates call them.
  void FrameTick();
  void SecondTick();

  // The codec of captures that keep the camera's own frames.
  static constexpr const char* kCopyCodec = "copy";
  bool CopiesCameraFrames() const { return copy_; }
  // On the owner thread, for a running "copy" capture (anything else ignores it): a frame as
  // the camera sent it, written as it comes from the first key frame on. A frame that cannot
  // be written stops the capture and shows the text; a failed rotation ends like one at the
  // one-second tick.
  void CameraFrame(const EncodedFrame& frame);

  // 1000 / (fps / divisor) ms, rounded to the nearest, ties to even.
  static std::int32_t FrameIntervalFor(std::int32_t framesPerSecond, std::int32_t secondsDivisor);

  const std::string& CaptureFolder() const { return rotation_.Folder(); }
  const std::string& CaptureFile() const { return rotation_.File(); }
  const std::string& StreamName() const { return streamName_; }
  std::int32_t FrameIndex() const { return rotation_.FrameIndex(); }
  std::int32_t FrameInterval() const { return frameInterval_; }
  std::int32_t FramesPerSecond() const { return framesPerSecond_; }
  std::int32_t SecondsDivisor() const { return secondsDivisor_; }
  std::int32_t MaxDuration() const { return maxDuration_; }
  std::int32_t MaxFileSize() const { return maxFileSize_; }
  std::int32_t CaptureElapsed() const { return rotation_.Elapsed(); }
  // Bytes of the open file as of the last one-second tick.
  std::int64_t CaptureBytes() const { return rotation_.Bytes(); }
  bool HasOpenFile() const { return rotation_.IsOpen(); }
  // Frames of the open file that are on disk with the file's index (as of the last tick).
  std::int64_t FramesFlushed() const { return rotation_.FramesFlushed(); }

 private:
  void FileOpened(const std::string& file) override;
  void FileClosed(const std::string& file, std::int64_t frames) override;
  void FrameFailed(const std::string& text);
  void StreamChanged(const std::string& text);
  void PostCaptureError(const std::string& text);

  std::shared_ptr<OwnerThread> owner_;
  Listener* listener_;  // never null: a listener that does nothing stands in
  Clock clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for hand-overs queued later

  FileRotation rotation_{*this};
  // The feed of the running capture (or the last one); one of the two.
  std::unique_ptr<PictureFeed> pictureFeed_;
  std::unique_ptr<CameraFrameFeed> cameraFeed_;
  bool capturing_ = false;
  bool counted_ = false;  // this capture is in ActiveCaptureCount
  bool paused_ = false;
  bool copy_ = false;  // codec "copy": the camera's frames are written, not the picture
  std::int32_t framesPerSecond_ = 0;
  std::int32_t secondsDivisor_ = 0;
  std::uint32_t frameTimer_ = 0;
  std::int32_t frameInterval_ = 0;
  std::uint32_t secondTimer_ = 0;
  std::string streamName_;
  bool capOneCycle_ = false;
  std::int32_t maxDuration_ = 0;
  std::int32_t maxFileSize_ = 0;
};

}  // namespace vistrelon
