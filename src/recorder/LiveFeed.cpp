#include "recorder/LiveFeed.h"

#include "recorder/RecorderLog.h"
#include "services/WallClock.h"

namespace recorder {

LiveFeed::LiveFeed(std::string description, std::shared_ptr<vistrelon::LiveChannel> channel)
    : description_(std::move(description)), channel_(std::move(channel)) {}

void LiveFeed::Frame(const vistrelon::EncodedFrame& frame) {
  // Other codecs reach the page as pictures the web server makes itself.
  if (frame.codec != "H264") return;
  std::lock_guard lock(mutex_);
  vistrelon::LiveFragment fragment;
  std::string problem;
  const auto result = fragmenter_.Feed(frame, vistrelon::WallClockMs() * 1000, fragment, problem);
  if (result == vistrelon::LiveFragmenter::Result::Fragment) {
    channel_->Add(fragment);
    lastProblem_.clear();
    return;
  }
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
