// An owner thread for programs without a window system: a queue of hand-overs and a set of
// periodic timers, run by whoever constructed the loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/thread/OwnerThread.h"

namespace vistrelon {

struct SendState;

class EventLoop : public OwnerThread {
 public:
  EventLoop();
  // Waiting senders are released without running their hand-over.
  ~EventLoop() override;

  // The thread that constructed the loop.
  bool IsCurrent() const override;
  void Send(std::function<void()> fn) override;
  void Post(std::function<void()> fn) override;
  void DeliverPending() override;
  bool CreateHiResTimer(std::uint32_t delay, std::function<void()> proc, std::uint32_t& timerId,
                        std::string& errorText) override;
  bool DestroyHiResTimer(std::uint32_t& timerId, std::string& errorText) override;

  // Runs hand-overs and timers until the time has passed or Quit was called.
  void RunFor(std::chrono::milliseconds duration);
  // Runs until done() is true (checked after each event), the time has passed or Quit was
  // called; the time and Quit are honoured within one event, however long the queue.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Thread-safe: makes the running RunFor/RunUntil return.
  void Quit();

 private:
  struct Item {
    std::function<void()> fn;
    std::shared_ptr<SendState> send;  // set for Send
  };
  struct Timer {
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point next;
    std::function<void()> proc;
  };
  void RunDueTimers();
  bool RunOne(std::unique_lock<std::mutex>& lock);

  std::thread::id ownerId_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  std::map<std::uint32_t, Timer> timers_;
  std::uint32_t nextTimerId_ = 1;
  bool quit_ = false;
};

}  // namespace vistrelon
