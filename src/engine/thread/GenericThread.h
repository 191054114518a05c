// A worker thread with a lock-protected stop request and finished flag, and a terminate
// with a time limit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vistrelon {

// The flags that the owner and the thread procedure share. The thread keeps them alive even
// when the owner gives the thread up, so a late procedure only ever touches memory it owns.
class ThreadFlags {
 public:
  void RequestTerminate();
  bool IsTerminateRequested() const;
  void SetFinished();
  bool IsFinished() const;
  // Waits up to ms for the finished flag; true when it is set.
  bool WaitFinished(std::uint32_t ms) const;
  // Suspended start: the procedure runs only after Resume.
  void Resume();
  void WaitResumed() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool terminateRequested_ = false;
  bool finished_ = false;
  bool resumed_ = false;
};

class TGenericThread {
 public:
  // The procedure's result is not kept: nothing here reads a thread's exit code.
  using ThreadProc = std::function<int(ThreadFlags&)>;

  // Raises "TGenericThread.Initialize exception: ..." or the system's text on failure.
  TGenericThread(ThreadProc proc, bool createSuspended, std::uint16_t terminateTimeout);
  // Does not stop the thread: a thread still running is let go (it owns what it touches).
  ~TGenericThread();
  TGenericThread(const TGenericThread&) = delete;
  TGenericThread& operator=(const TGenericThread&) = delete;

  bool ThreadResume(std::string& errorText);
  void RequestTerminate() { flags_->RequestTerminate(); }
  bool IsTerminateRequested() const { return flags_->IsTerminateRequested(); }
  bool IsFinished() const { return flags_->IsFinished(); }
  std::uint32_t TerminateTimeout() const { return terminateTimeout_; }
  int SuspendCount() const { return suspendCount_; }
  const std::shared_ptr<ThreadFlags>& Flags() const { return flags_; }

 private:
  bool Initialize(bool createSuspended, std::uint16_t terminateTimeout, std::string& errorText);

  std::shared_ptr<ThreadFlags> flags_;
  std::thread thread_;
  std::uint32_t terminateTimeout_ = 0;
  int suspendCount_ = 0;
};

// Asks the thread to stop, waits up to its terminate time-out and frees it. While waiting it
// runs deliverPending (on the calling thread) so that a procedure blocked in a hand-over to
// this thread can finish. A procedure that does not finish in time is given up (POSIX has no
// safe forced kill): with killAllowed the reference is cleared and the "forcibly terminated"
// text returned; without it the reference is kept.
bool ThreadTerminate(std::unique_ptr<TGenericThread>& thread, std::string& errorText,
                     bool killAllowed, const std::function<void()>& deliverPending = {});

// The flags asked of a thread that may be gone already: no thread counts as asked to stop and
// as finished.
inline bool IsTerminateRequested(const TGenericThread* thread) {
  return thread == nullptr || thread->IsTerminateRequested();
}
inline bool IsFinished(const TGenericThread* thread) {
  return thread == nullptr || thread->IsFinished();
}

}  // namespace vistrelon
