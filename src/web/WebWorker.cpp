/*
 * Runs posted jobs one at a time on a single thread. Post only queues under the mutex and signals,
 * and the destructor empties the queue before waking the thread to leave.
 */
#include "web/WebWorker.h"

namespace vistrelon::web {

namespace {
constexpr std::size_t kMostJobs = 256;
}

WebWorker::WebWorker() : thread_([this] { Run(); }) {}

WebWorker::~WebWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Clearing under the lock destroys the queued jobs and whatever they captured without running
    // them.
    jobs_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

bool WebWorker::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= kMostJobs) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WebWorker::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace vistrelon::web
