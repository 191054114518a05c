// A recorded view's frames made into the web page's live stream as they arrive, on the camera's
// reader thread: H.264 remuxed into fragments for its channel, nothing decoded; H.265 and MJPEG
// frames only handed to the channel, whose pictures a maker of its own decodes on another thread
// while someone watches. A frame the remux refuses costs that frame alone, and is said once per
// kind of problem.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/base/EncodedFrame.h"
#include "engine/live/ConversionSlots.h"
#include "engine/live/LiveChannel.h"
#include "engine/live/LiveFragmenter.h"
#include "engine/live/LivePictureMaker.h"

namespace recorder {

class LiveFeed {
 public:
  // conversions: the process's limit of decodings for the page; none: no pictures are made.
  LiveFeed(std::string description, std::shared_ptr<vistrelon::LiveChannel> channel,
           std::shared_ptr<vistrelon::ConversionSlots> conversions);

  // A frame that arrived now.
  void Frame(const vistrelon::EncodedFrame& frame);
  // The connection broke: viewers wait for the next key frame of the next one.
  void Break();

 private:
  // The reader thread feeds it; a break comes from the owner's once that thread ended.
  std::mutex mutex_;
  std::string description_;
  std::shared_ptr<vistrelon::LiveChannel> channel_;
  vistrelon::LiveFragmenter fragmenter_;
  std::string lastProblem_;
  std::shared_ptr<vistrelon::ConversionSlots> conversions_;
  // Started at the first frame it is for.
  std::unique_ptr<vistrelon::LivePictureMaker> pictures_;
};

}  // namespace recorder
