// The pictures of a live stream the browser cannot play as it is (H.265, MJPEG), made on a
// thread of their own from the frames its channel keeps, only while someone watches: at most
// 5 a second, at most 960 wide, each decoding holding one of the process's conversion slots.
// H.265 frames are decoded in order by one decoder kept across them (a reader that fell behind
// starts again at the newest key frame); of MJPEG only the newest picture is taken. The camera's
// thread never waits for any of it: it only adds frames to the channel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/live/ConversionSlots.h"
#include "engine/live/LiveChannel.h"
#include "engine/live/PictureCoder.h"

namespace vistrelon {

class LivePictureMaker {
 public:
  static constexpr int kMaxWidth = 960;
  static constexpr auto kInterval = std::chrono::milliseconds(200);

  // log hears each kind of problem once, on the maker's thread.
  LivePictureMaker(std::shared_ptr<LiveChannel> channel, std::shared_ptr<ConversionSlots> slots,
                   std::function<void(const std::string&)> log);
  // Ends the picture being made first.
  ~LivePictureMaker();
  LivePictureMaker(const LivePictureMaker&) = delete;
  LivePictureMaker& operator=(const LivePictureMaker&) = delete;

 private:
  void Run();
  // Waits up to limit unless stopping; false when stopping.
  bool Pause(std::chrono::steady_clock::duration limit);
  ConversionSlots::Slot TakeSlot();
  void Report(const std::string& problem);
  void MakePicture();

  std::shared_ptr<LiveChannel> channel_;
  std::shared_ptr<ConversionSlots> slots_;
  std::function<void(const std::string&)> log_;
  PictureCoder coder_;
  bool fresh_ = false;  // a picture decoded since the last one made
  std::chrono::steady_clock::time_point lastMade_{};
  std::set<std::string> reported_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last: started when the rest is ready
};

}  // namespace vistrelon
