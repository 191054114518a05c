// One camera's live stream between the thread that makes it (the camera's reader) and the
// viewers' (the web server): the fragments since the last key frame, so that a viewer who comes
// in gets a picture at once and catches up to the live edge, and every fragment after that as
// it comes. The group of pictures before stays too, so that a reader a few fragments behind
// when a key frame comes does not lose them. Readers copy only shared pointers, under a lock the
// writer holds for a push or a pop; nothing a reader does makes the writer wait longer than that.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/live/LiveFragment.h"

namespace vistrelon {

// What a reader gets: fragments numbered first, first + 1, ...; it asks next time from next.
// Before sending a fragment, a viewer sends fragment.init's bytes when they are not the ones it
// sent last (the first time, and when the camera's parameter sets changed).
struct LiveRead {
  std::vector<LiveFragment> fragments;
  std::uint64_t first = 0;
  std::uint64_t next = 0;
  // The fragments asked for are gone (a new reader, or one that fell behind): these begin at
  // the newest key frame, or there are none until the next key frame comes (next is then 0).
  bool skipped = false;
};

// The same for the frames of a stream not remuxed: from the newest key frame when skipped.
struct LiveFrames {
  std::vector<std::shared_ptr<const LiveFrame>> frames;
  std::uint64_t first = 0;
  std::uint64_t next = 0;
  bool skipped = false;
};

class LiveChannel {
 public:
  struct Limits {
    std::size_t maxBytes = 8 * 1024 * 1024;
    std::size_t maxFragments = 300;
  };

  // Calls a function on the writer's thread after each new fragment, until it is destroyed.
  // The function must return at once (post to the reader's own thread); it may still be
  // running, or be called once more, while the subscription is being destroyed.
  class Subscription {
   public:
    Subscription() = default;
    ~Subscription();
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    friend class LiveChannel;
    struct Listeners;
    Subscription(std::weak_ptr<Listeners> listeners, std::uint64_t id)
        : listeners_(std::move(listeners)), id_(id) {}
    void Reset();
    std::weak_ptr<Listeners> listeners_;
    std::uint64_t id_ = 0;
  };

  LiveChannel();
  explicit LiveChannel(Limits limits);
  ~LiveChannel();
  LiveChannel(const LiveChannel&) = delete;
  LiveChannel& operator=(const LiveChannel&) = delete;

  // Writer. A key frame's fragment drops the groups of pictures before the one it ends, which
  // stays for readers a little behind. Beyond the limits that one goes too, and if the newest
  // group alone is beyond them (a camera sending few key frames), its oldest fragments, the
  // key frame among them: a new reader then waits for the next key frame.
  void Add(const LiveFragment& fragment);
  // The camera is away: nothing is kept; readers go on with the next key frame's fragment.
  void Clear();

  // Writer of a stream not remuxed: the frames of its newest group of pictures are kept (an
  // MJPEG camera's newest frame alone); beyond the limits none until the next key frame. Only
  // WaitForFrame hears of them.
  void AddFrame(std::shared_ptr<const LiveFrame> frame);
  // The newest picture made of those frames replaces the one before; subscribers hear of it.
  void SetPicture(std::shared_ptr<const std::string> jpeg, int width, int height);

  // Readers, from any thread. from = 0 joins: the fragments from the newest key frame.
  LiveRead Read(std::uint64_t from) const;
  // Waits until a fragment numbered from or later was added (from = 0: any new one), at most
  // limit; true when one was.
  bool WaitFor(std::uint64_t from, std::chrono::milliseconds limit) const;
  LiveFrames ReadFrames(std::uint64_t from) const;
  // Waits until a frame numbered from or later was added, at most limit, or until stop is set
  // and WakeFrameWaiters called; true when such a frame was added.
  bool WaitForFrame(std::uint64_t from, std::chrono::milliseconds limit,
                    const std::atomic<bool>& stop) const;
  void WakeFrameWaiters() const;
  LivePicture Picture() const;
  Subscription Subscribe(std::function<void()> added);
  // How many subscriptions there are now: whether anyone watches.
  std::size_t Subscribers() const;

 private:
  struct Kept {
    std::uint64_t number;
    LiveFragment fragment;
  };
  // The index of the newest key frame kept; kept_.size() when there is none.
  std::size_t NewestKeyLocked() const;
  void PopFrontLocked();
  void DropBeforeNewestKeyLocked();
  void TrimLocked();
  void Notify();

  const Limits limits_;
  mutable std::mutex lock_;
  mutable std::condition_variable added_;
  std::deque<Kept> kept_;
  std::size_t keptBytes_ = 0;
  std::uint64_t last_ = 0;  // the number of the newest fragment, 0 before the first
  mutable std::condition_variable frameAdded_;
  std::deque<std::pair<std::uint64_t, std::shared_ptr<const LiveFrame>>> frames_;
  std::size_t frameBytes_ = 0;
  std::uint64_t lastFrame_ = 0;
  bool framesWaitForKey_ = true;
  LivePicture picture_;
  std::shared_ptr<Subscription::Listeners> listeners_;
};

}  // namespace vistrelon
