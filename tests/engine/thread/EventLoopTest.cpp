#include "engine/thread/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vistrelon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Keeps the loop's queue full: every item it runs posts the next one, and other threads post
// and send as fast as they can, until the flood is stopped or its time is over. The time bound
// only keeps a broken loop from hanging the test; a sound loop returns long before it.
class Flood {
 public:
  Flood(EventLoop& loop, std::chrono::milliseconds bound) : loop_(loop) {
    const auto end = Clock::now() + bound;
    repost_ = [this, end] {
      ++ran_;
      items_.push_back(Clock::now());
      if (!stop_ && Clock::now() < end) loop_.Post(repost_);
    };
    for (int i = 0; i < 64; ++i) loop_.Post(repost_);
    poster_ = std::thread([this, end] {
      while (!stop_ && Clock::now() < end) loop_.Post([this] { ++ran_; });
      over_ = true;
    });
    sender_ = std::thread([this, end] {
      while (!stop_ && Clock::now() < end) loop_.Send([this] { ++ran_; });
      senderDone_ = true;
    });
  }
  ~Flood() { Stop(); }
  void Stop() {
    stop_ = true;
    if (poster_.joinable()) poster_.join();
    // A sender blocked in Send goes on once the loop runs its hand-over.
    while (!senderDone_) {
      loop_.DeliverPending();
      std::this_thread::sleep_for(1ms);
    }
    if (sender_.joinable()) sender_.join();
  }
  bool Over() const { return over_; }
  int Ran() const { return ran_; }
  // Start times of the self-posting items (only the loop's thread writes them).
  const std::vector<Clock::time_point>& Items() const { return items_; }

 private:
  EventLoop& loop_;
  std::function<void()> repost_;
  std::thread poster_, sender_;
  std::atomic<bool> stop_{false}, over_{false}, senderDone_{false};
  std::atomic<int> ran_{0};
  std::vector<Clock::time_point> items_;
};

TEST(EventLoop, TheDeadlineEndsTheRunWhileTheQueueIsStillFull) {
  EventLoop loop;
  Flood flood(loop, 20s);
  const auto start = Clock::now();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 100ms));
  const auto returned = Clock::now();
  EXPECT_FALSE(flood.Over()) << "the run lasted until the flood ended";
  EXPECT_GT(flood.Ran(), 0) << "the queued items ran until the deadline";
  // Nothing is begun after the deadline, except the one item already on its way.
  int late = 0;
  for (auto t : flood.Items()) late += t > start + 100ms;
  EXPECT_LE(late, 1);
  EXPECT_GE(returned - start, 100ms);
}

TEST(EventLoop, QuitFromAnotherThreadEndsTheRunWhileTheQueueIsStillFull) {
  EventLoop loop;
  Flood flood(loop, 20s);
  std::thread quitter([&] {
    std::this_thread::sleep_for(50ms);
    loop.Quit();
  });
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 60s));
  quitter.join();
  EXPECT_FALSE(flood.Over()) << "the quit request waited for the queue to empty";
  EXPECT_GT(flood.Ran(), 0);
}

TEST(EventLoop, AConditionMetDuringAFloodEndsTheRun) {
  EventLoop loop;
  Flood flood(loop, 20s);
  EXPECT_TRUE(loop.RunUntil([&] { return flood.Ran() >= 1000; }, 60s));
  EXPECT_FALSE(flood.Over());
}

TEST(EventLoop, TimersKeepTickingDuringAFlood) {
  EventLoop loop;
  std::uint32_t id = 0;
  std::string error;
  std::atomic<int> ticks{0};
  ASSERT_TRUE(loop.CreateHiResTimer(
      10, [&] { ++ticks; }, id, error))
      << error;
  Flood flood(loop, 20s);
  EXPECT_TRUE(loop.RunUntil([&] { return ticks >= 3; }, 60s));
  EXPECT_FALSE(flood.Over());
  EXPECT_TRUE(loop.DestroyHiResTimer(id, error));
}

}  // namespace
}  // namespace vistrelon
