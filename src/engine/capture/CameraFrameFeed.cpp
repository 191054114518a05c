#include "engine/capture/CameraFrameFeed.h"

#include <stdexcept>
#include <utility>

#include "engine/codec/JpegCodec.h"

namespace vistrelon {

CameraFrameFeed::CameraFrameFeed(FileRotation& rotation, std::string streamName)
    : rotation_(rotation), streamName_(std::move(streamName)) {}

void CameraFrameFeed::Open(const EncodedFrame& frame) {
  int width = frame.width, height = frame.height;
  if ((width <= 0 || height <= 0) && frame.codec == "MJPG")
    JpegFrameSize(frame.data, frame.size, width, height);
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
  needKey_ = false;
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
  } else if (frame.keyFrame && rotateDue_) {
    try {
      rotateDue_ = false;
      rotation_.RestartCounts();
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
  // A camera that changed its codec cannot go on in this stream; the next file takes it.
  if (frame.codec != fileCodec_) return Outcome::Done;
  needKey_ = false;
  if (!AVI_AddEncodedFrame(rotation_.Stream(), frame.data, frame.size, frame.keyFrame,
                           rotation_.FrameIndex(), rotation_.LastFrameBytes(), errorText))
    return Outcome::FrameFailed;
  return Outcome::Done;
}

}  // namespace vistrelon
