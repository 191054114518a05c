/*
 * Turns each camera frame into live-view data for one channel. H.264 passes through the fragmenter
 * into channel fragments. H.265 and MJPEG frames are copied into the channel whole, for a picture
 * maker. The mutex orders the reader thread's Frame against Break.
 */
#include "recorder/LiveFeed.h"

#include "recorder/RecorderLog.h"
#include "services/WallClock.h"

namespace recorder {

LiveFeed::LiveFeed(std::string description, std::shared_ptr<vistrelon::LiveChannel> channel,
                   std::shared_ptr<vistrelon::ConversionSlots> conversions)
    : description_(std::move(description)),
      channel_(std::move(channel)),
      conversions_(std::move(conversions)) {}

void LiveFeed::Frame(const vistrelon::EncodedFrame& frame) {
  if (frame.codec == "HEVC" || frame.codec == "MJPG") {
    // A browser plays neither: the frame is only handed over; pictures are made elsewhere.
    if (!conversions_ || !frame.data || frame.size == 0) return;
    auto kept = std::make_shared<vistrelon::LiveFrame>();
    kept->codec = frame.codec;
    // The bytes are copied into a shared string the channel keeps. Every MJPEG frame counts as a
    // key frame, being a whole picture.
    kept->bytes =
        std::make_shared<const std::string>(reinterpret_cast<const char*>(frame.data), frame.size);
    kept->keyFrame = frame.keyFrame || frame.codec == "MJPG";
    kept->width = frame.width;
    kept->height = frame.height;
    std::lock_guard lock(mutex_);
    channel_->AddFrame(std::move(kept));
    // The maker is made once, at the first such frame, and logs with a copy of the description.
    if (!pictures_)
      pictures_ = std::make_unique<vistrelon::LivePictureMaker>(
          channel_, conversions_, [description = description_](const std::string& problem) {
            Log(description + ": a live picture was not made: " + problem);
          });
    return;
  }
  if (frame.codec != "H264") return;
  std::lock_guard lock(mutex_);
  vistrelon::LiveFragment fragment;
  std::string problem;
  // The fragmenter gets the wall clock in microseconds.
  const auto result = fragmenter_.Feed(frame, vistrelon::WallClockMs() * 1000, fragment, problem);
  if (result == vistrelon::LiveFragmenter::Result::Fragment) {
    channel_->Add(fragment);
    lastProblem_.clear();
    return;
  }
  // Only a Refused result whose problem text differs from the last is logged. A made fragment
  // clears that text, so the same problem later is logged again.
  if (result == vistrelon::LiveFragmenter::Result::Refused && problem != lastProblem_) {
    lastProblem_ = problem;
    Log(description_ + ": a frame was not shown live: " + problem);
  }
}

void LiveFeed::Break() {
  std::lock_guard lock(mutex_);
  fragmenter_.Restart();
  channel_->Clear();
}

}  // namespace recorder
