#include "engine/thread/GenericThread.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace vistrelon {

void ThreadFlags::RequestTerminate() {
  std::lock_guard<std::mutex> g(lock_);
  terminateRequested_ = true;
}

bool ThreadFlags::IsTerminateRequested() const {
  std::lock_guard<std::mutex> g(lock_);
  return terminateRequested_;
}

void ThreadFlags::SetFinished() {
  {
    std::lock_guard<std::mutex> g(lock_);
    finished_ = true;
  }
  changed_.notify_all();
}

bool ThreadFlags::IsFinished() const {
  std::lock_guard<std::mutex> g(lock_);
  return finished_;
}

bool ThreadFlags::WaitFinished(std::uint32_t ms) const {
  std::unique_lock<std::mutex> g(lock_);
  return changed_.wait_for(g, std::chrono::milliseconds(ms), [this] { return finished_; });
}

void ThreadFlags::Resume() {
  {
    std::lock_guard<std::mutex> g(lock_);
    resumed_ = true;
  }
  changed_.notify_all();
}

void ThreadFlags::WaitResumed() const {
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [this] { return resumed_; });
}

bool TGenericThread::Initialize(bool createSuspended, std::uint16_t terminateTimeout,
                                std::string& errorText) {
  try {
    terminateTimeout_ = terminateTimeout;
    flags_ = std::make_shared<ThreadFlags>();
    if (!createSuspended) flags_->Resume();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("TGenericThread.Initialize exception: ") + e.what();
    return false;
  }
}

TGenericThread::TGenericThread(ThreadProc proc, bool createSuspended,
                               std::uint16_t terminateTimeout) {
  std::string error;
  if (!Initialize(createSuspended, terminateTimeout, error)) throw std::runtime_error(error);
  // The thread holds its own references: it may outlive this object.
  thread_ = std::thread([flags = flags_, proc = std::move(proc)] {
    flags->WaitResumed();
    try {
      proc(*flags);
    } catch (...) {
      // Nobody is left to tell on this thread; the owner sees the procedure finished.
    }
    flags->SetFinished();
  });
  if (createSuspended) ++suspendCount_;
}

TGenericThread::~TGenericThread() {
  if (!thread_.joinable()) return;
  if (flags_->IsFinished() && thread_.get_id() != std::this_thread::get_id())
    thread_.join();
  else
    thread_.detach();
}

bool TGenericThread::ThreadResume(std::string& errorText) {
  try {
    if (suspendCount_ <= 0) return true;
    flags_->Resume();
    suspendCount_ = 0;
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ThreadResume exception: ") + e.what();
    return false;
  }
}

bool ThreadTerminate(std::unique_ptr<TGenericThread>& thread, std::string& errorText,
                     bool killAllowed, const std::function<void()>& deliverPending) {
  try {
    if (!thread) return true;
    thread->RequestTerminate();
    std::string inner;
    if (!thread->ThreadResume(inner)) throw std::runtime_error(inner);
    const auto flags = thread->Flags();
    const auto timeout = std::chrono::milliseconds(thread->TerminateTimeout());
    const auto t0 = std::chrono::steady_clock::now();
    bool done = false;
    do {
      // Waiting on the finished flag rather than sleeping between polls ends a cooperative
      // thread at once; looking at pending hand-overs at least every 10 ms lets a thread
      // blocked in one of them finish.
      done =
          flags->WaitFinished(thread ? 10 : 0) || std::chrono::steady_clock::now() - t0 >= timeout;
      if (deliverPending) deliverPending();
      // A hand-over delivered just now may have terminated the thread already.
      if (!thread) return true;
    } while (!done);
    if (IsFinished(thread.get())) {
      thread.reset();
      return true;
    }
    if (!killAllowed)
      throw std::runtime_error("The thread procedure did not respond to a terminate request.");
    thread.reset();  // the thread is let go and keeps only what it owns
    throw std::runtime_error(
        "The thread procedure did not respond to a terminate request--the thread was forcibly "
        "terminated, and allocated memory was not recovered.");
  } catch (const std::exception& e) {
    errorText = std::string("ThreadTerminate exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
