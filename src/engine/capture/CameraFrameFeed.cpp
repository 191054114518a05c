#include "engine/capture/CameraFrameFeed.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "engine/codec/JpegCodec.h"

namespace vistrelon {

CameraFrameFeed::CameraFrameFeed(FileRotation& rotation, std::string streamName,
                                 StreamChanged changed)
    : rotation_(rotation), streamName_(std::move(streamName)), changed_(std::move(changed)) {}

std::string CameraFrameFeed::StreamText(const std::string& codec, int width, int height) {
  std::string text = codec;
  if (width <= 0 || height <= 0) return text;
  if (!text.empty()) text += ' ';
  return text + std::to_string(width) + "\xC3\x97" + std::to_string(height);
}

void CameraFrameFeed::FrameSize(const EncodedFrame& frame, int& width, int& height) {
  width = frame.width;
  height = frame.height;
  if ((width <= 0 || height <= 0) && frame.codec == "MJPG" &&
      !JpegFrameSize(frame.data, frame.size, width, height))
    width = height = 0;
}

bool CameraFrameFeed::Fits(const EncodedFrame& frame, int& width, int& height) const {
  FrameSize(frame, width, height);
  if (frame.codec != fileCodec_) return false;
  // A size known on both sides must agree; an unknown one is taken as the file's.
  return width <= 0 || height <= 0 || fileWidth_ <= 0 || fileHeight_ <= 0 ||
         (width == fileWidth_ && height == fileHeight_);
}

void CameraFrameFeed::Open(const EncodedFrame& frame) {
  int width = 0, height = 0;
  FrameSize(frame, width, height);
  const bool rate = frame.rateNum > 0 && frame.rateDen > 0;
  rotation_.Open([&](const std::string& file, AVIFileRef& aviFile, AVIStreamRef& aviStream,
                     std::string& errorText) {
    if (AVI_FileCreateEncodedStream(file, frame.codec, width, height, aviFile, aviStream, errorText,
                                    streamName_, rate ? frame.rateNum : 10,
                                    rate ? frame.rateDen : 1))
      return true;
    // Half-created objects must not take the frames that follow.
    std::string ignored;
    AVI_Release(aviFile, aviStream, ignored);
    return false;
  });
  fileCodec_ = frame.codec;
  fileWidth_ = width;
  fileHeight_ = height;
  needKey_ = false;
  measureRate_ = !rate;
  framesCame_ = 0;
}

void CameraFrameFeed::DeclareRate() {
  if (!measureRate_ || framesCame_ < 2 || !rotation_.HasFile()) return;
  const double seconds = std::chrono::duration<double>(lastCame_ - firstCame_).count();
  // Frames of less than a second tell no pace (a burst after a stall, the first frames of a
  // file): the rate declared until then stands.
  if (seconds < 1.0) return;
  // Thousandths of a frame a second: a camera's pace is rarely a whole number.
  const double rate = std::round(1000.0 * static_cast<double>(framesCame_ - 1) / seconds);
  if (rate >= 1 && rate <= 1e9) rotation_.SetRate(static_cast<std::uint32_t>(rate), 1000);
}

CameraFrameFeed::Outcome CameraFrameFeed::Frame(const EncodedFrame& frame,
                                                const std::function<DateTime()>& clock,
                                                std::string& errorText) {
  if (!rotation_.HasFile()) {
    // A rotation that failed has its error on the way; nothing more goes on disk.
    if (!frame.keyFrame || rotation_.File().empty()) return Outcome::Done;
    try {
      Open(frame);
    } catch (const std::exception& e) {
      rotation_.Forget();
      errorText = e.what();
      return Outcome::FrameFailed;
    }
  } else {
    int width = 0, height = 0;
    const bool fits = Fits(frame, width, height);
    // Frames of another stream before its key frame could be decoded in no file.
    if (!fits && !frame.keyFrame) return Outcome::Done;
    if (!fits || (frame.keyFrame && rotateDue_)) {
      if (!fits && changed_)
        changed_("the camera's stream changed from " +
                 StreamText(fileCodec_, fileWidth_, fileHeight_) + " to " +
                 StreamText(frame.codec, width, height) + ": a new file begins");
      try {
        rotateDue_ = false;
        rotation_.RestartCounts();
        DeclareRate();
        rotation_.Close();
        rotation_.Next(clock());
        Open(frame);
      } catch (const std::exception& e) {
        errorText = e.what();
        if (!rotation_.HasFile()) rotation_.Forget();
        return Outcome::RotationFailed;
      }
    } else if (needKey_ && !frame.keyFrame) {
      return Outcome::Done;
    }
  }
  needKey_ = false;
  if (!AVI_AddEncodedFrame(rotation_.Stream(), frame.data, frame.size, frame.keyFrame,
                           rotation_.FrameIndex(), rotation_.LastFrameBytes(), errorText))
    return Outcome::FrameFailed;
  lastCame_ = std::chrono::steady_clock::now();
  if (framesCame_++ == 0) firstCame_ = lastCame_;
  return Outcome::Done;
}

}  // namespace vistrelon
