/*
 * One thread follows the channel's frames by number, feeds them to a single PictureCoder and hands
 * the channel a JPEG at most once per kInterval. H.265 frames are all decoded, each under its own
 * conversion slot, and fresh_ tells whether a picture is due. MJPEG reads are paced first and only
 * the newest frame is decoded. Stopping sets stopping_ and wakes every wait before the join.
 */
#include "engine/live/LivePictureMaker.h"

#include <utility>

namespace vistrelon {

namespace {

constexpr auto kIdlePause = std::chrono::milliseconds(250);

}  // namespace

LivePictureMaker::LivePictureMaker(std::shared_ptr<LiveChannel> channel,
                                   std::shared_ptr<ConversionSlots> slots,
                                   std::function<void(const std::string&)> log)
    : channel_(std::move(channel)),
      slots_(std::move(slots)),
      log_(std::move(log)),
      thread_([this] { Run(); }) {}

LivePictureMaker::~LivePictureMaker() {
  {
    std::lock_guard hold(mutex_);
    // Set under the mutex so Pause cannot test the flag and then miss the notify below.
    stopping_ = true;
  }
  // Whoever ends it (a view going) waits for one decoding at most, never a whole pause.
  channel_->WakeFrameWaiters();
  wake_.notify_all();
  thread_.join();
}

bool LivePictureMaker::Pause(std::chrono::steady_clock::duration limit) {
  std::unique_lock hold(mutex_);
  // A negative limit, as for a picture already overdue, returns at once.
  return !wake_.wait_for(hold, limit, [&] { return stopping_.load(); });
}

ConversionSlots::Slot LivePictureMaker::TakeSlot() {
  while (!stopping_) {
    if (auto slot = slots_->Take(std::chrono::milliseconds(20))) return slot;
  }
  return {};
}

void LivePictureMaker::Report(const std::string& problem) {
  // One line per kind: the words before the details.
  const std::string kind = problem.substr(0, problem.find(':'));
  if (reported_.insert(kind).second && log_) log_(problem);
}

void LivePictureMaker::MakePicture() {
  std::string jpeg, problem;
  int width = 0, height = 0;
  const auto slot = TakeSlot();
  if (!slot) return;
  // Both are set before encoding, so a failed encode still waits a whole interval, and a newly
  // decoded picture, before trying again.
  lastMade_ = std::chrono::steady_clock::now();
  fresh_ = false;
  if (!coder_.Encode(kMaxWidth, jpeg, width, height, problem)) return Report(problem);
  channel_->SetPicture(std::make_shared<const std::string>(std::move(jpeg)), width, height);
}

void LivePictureMaker::Run() {
  std::uint64_t next = 0;
  while (!stopping_) {
    if (!channel_->WaitForFrame(next == 0 ? 1 : next, kIdlePause, stopping_)) continue;
    if (channel_->Subscribers() == 0) {
      // Nobody watches: nothing decoded, and the next viewer starts at a key frame.
      coder_.Reset();
      fresh_ = false;
      next = 0;
      Pause(kIdlePause);
      continue;
    }
    LiveFrames read = channel_->ReadFrames(next);
    // Frames were skipped, so the sequence the decoder holds is broken.
    if (read.skipped) {
      coder_.Reset();
      fresh_ = false;
    }
    next = read.next;
    if (read.frames.empty()) continue;
    if (read.frames.back()->codec == "MJPG") {
      // Whole pictures: wait for the next one due, then take the newest.
      if (!Pause(lastMade_ + kInterval - std::chrono::steady_clock::now())) break;
      // Read again so the newest frame is taken, not the one that woke the loop.
      read = channel_->ReadFrames(0);
      next = read.next;
      if (read.frames.empty()) continue;
      const LiveFrame& frame = *read.frames.back();
      std::string problem;
      if (!coder_.Decode(frame.codec, reinterpret_cast<const std::uint8_t*>(frame.bytes->data()),
                         frame.bytes->size(), problem)) {
        if (!problem.empty()) Report(problem);
        continue;
      }
      MakePicture();
      continue;
    }
    for (const auto& frame : read.frames) {
      const auto slot = TakeSlot();
      if (!slot) return;
      std::string problem;
      if (coder_.Decode(frame->codec, reinterpret_cast<const std::uint8_t*>(frame->bytes->data()),
                        frame->bytes->size(), problem))
        fresh_ = true;
      else if (!problem.empty())
        Report(problem);
    }
    // However many frames were decoded, one picture per interval; fresh_ stays true so a later
    // pass makes it.
    if (fresh_ && std::chrono::steady_clock::now() - lastMade_ >= kInterval) MakePicture();
  }
}

}  // namespace vistrelon
