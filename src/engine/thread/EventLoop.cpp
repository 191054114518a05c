/*
 * Runs queued hand-overs and periodic timers on the thread that constructed the loop. Send and
 * Post push Items onto queue_ under mutex_ and wake the loop; Send then blocks on its own
 * SendState until the owner has run its item. RunUntil alternates due timers with one queued item
 * at a time, and otherwise sleeps until the nearest timer, the deadline, a new item or Quit.
 * DeliverPending runs only what was queued when it was called.
 */
#include "engine/thread/EventLoop.h"

namespace vistrelon {

// Shared by the blocked sender and the queued item, so it stays alive until both have let go,
// whichever finishes first.
struct SendState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  void Finish() {
    {
      std::lock_guard<std::mutex> g(mutex);
      // Set under the lock so that a sender checking its predicate cannot miss a Finish that lands
      // between its check and its wait.
      finished = true;
    }
    done.notify_all();
  }
};

EventLoop::EventLoop() : ownerId_(std::this_thread::get_id()) {}

bool EventLoop::IsCurrent() const {
  return std::this_thread::get_id() == ownerId_;
}

EventLoop::~EventLoop() {
  std::lock_guard<std::mutex> g(mutex_);
  for (auto& item : queue_)
    if (item.send) item.send->Finish();
  queue_.clear();
}

void EventLoop::Send(std::function<void()> fn) {
  // On the owner thread the item would wait for a loop that only this same thread runs, so it runs
  // at once instead.
  if (std::this_thread::get_id() == ownerId_) {
    fn();
    return;
  }
  auto state = std::make_shared<SendState>();
  {
    std::lock_guard<std::mutex> g(mutex_);
    queue_.push_back(Item{std::move(fn), state});
  }
  wake_.notify_all();
  std::unique_lock<std::mutex> g(state->mutex);
  state->done.wait(g, [&] { return state->finished; });
}

void EventLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    queue_.push_back(Item{std::move(fn), nullptr});
  }
  wake_.notify_all();
}

bool EventLoop::RunOne(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  Item item = std::move(queue_.front());
  queue_.pop_front();
  // Released around fn so that fn may Post, Send to its own thread or change timers without
  // locking the non-recursive mutex_ a second time; the caller gets the lock back held.
  lock.unlock();
  try {
    item.fn();
  } catch (...) {
    // A hand-over that fails must still release its sender.
  }
  if (item.send) item.send->Finish();
  lock.lock();
  return true;
}

void EventLoop::DeliverPending() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counted once, so an item that posts another leaves the new one for a later run: three queued
  // items mean three runs at most.
  std::size_t n = queue_.size();
  while (n-- > 0 && RunOne(lock)) {
  }
}

bool EventLoop::CreateHiResTimer(std::uint32_t delay, std::function<void()> proc,
                                 std::uint32_t& timerId, std::string& errorText) {
  if (delay == 0 || !proc) {
    errorText = "CreateHiResTimer exception: Unable to allocate a system timer.";
    return false;
  }
  std::lock_guard<std::mutex> g(mutex_);
  // Ids start at 1, which leaves 0 as the no-timer value that DestroyHiResTimer accepts.
  timerId = nextTimerId_++;
  timers_[timerId] =
      Timer{std::chrono::milliseconds(delay),
            std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), std::move(proc)};
  wake_.notify_all();
  return true;
}

bool EventLoop::DestroyHiResTimer(std::uint32_t& timerId, std::string& errorText) {
  if (timerId == 0) return true;
  std::lock_guard<std::mutex> g(mutex_);
  if (timers_.erase(timerId) == 0) {
    errorText = "DestroyHiResTimer exception: Unable to deallocate a system timer.";
    return false;
  }
  timerId = 0;
  return true;
}

void EventLoop::RunDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::uint32_t> due;
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& [id, t] : timers_)
      if (t.next <= now) due.push_back(id);
  }
  for (auto id : due) {
    std::function<void()> proc;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = timers_.find(id);
      if (it == timers_.end()) continue;  // destroyed by an earlier tick
      // Keep the pace of the period; a late tick is not repeated to catch up.
      it->second.next += it->second.period;
      // With a 10 ms period, next at 100 and now at 135, next becomes 110, which is still past, so
      // it moves to 145.
      if (it->second.next <= now) it->second.next = now + it->second.period;
      // Copied so that the procedure may destroy its own timer while it runs.
      proc = it->second.proc;
    }
    proc();
  }
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // A Quit left over from an earlier run does not end this one.
    quit_ = false;
  }
  for (;;) {
    if (done && done()) return true;
    RunDueTimers();
    std::unique_lock<std::mutex> lock(mutex_);
    // Looked at before every item: a queue that never empties (a camera faster than its
    // frames are handled) must not keep the loop past its time or a stop request.
    if (quit_ || std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      return done && done();
    }
    if (RunOne(lock)) continue;
    auto wakeAt = deadline;
    // Sleeps until the earliest timer or the deadline; the predicate ends the wait early only for
    // a new item or Quit.
    for (auto& [id, t] : timers_)
      if (t.next < wakeAt) wakeAt = t.next;
    wake_.wait_until(lock, wakeAt, [&] { return !queue_.empty() || quit_; });
  }
}

void EventLoop::RunFor(std::chrono::milliseconds duration) {
  RunUntil(nullptr, duration);
}

void EventLoop::Quit() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

}  // namespace vistrelon
