// The thread that owns engine objects (the window thread of a desktop program, the main
// thread of a command-line one). Workers hand results over to it; timers tick on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vistrelon {

class OwnerThread {
 public:
  virtual ~OwnerThread() = default;

  // Whether the calling thread is this owner thread: what the engine's thread checks ask.
  virtual bool IsCurrent() const = 0;

  // From a worker: runs fn on the owner thread and waits until it has run (a sent message).
  // Called on the owner thread itself, runs fn at once.
  virtual void Send(std::function<void()> fn) = 0;

  // From any thread: runs fn later on the owner thread, in order with sends (a posted message).
  virtual void Post(std::function<void()> fn) = 0;

  // On the owner thread while it waits for a worker: runs the sends and posts already queued,
  // so that a worker blocked in Send can go on. Never runs a full event loop.
  virtual void DeliverPending() = 0;

  // Periodic timer whose procedure runs on the owner thread every delay ms. Every timer is as
  // fine as the platform's precise timers (about 1 ms), so callers name no resolution.
  // Failure text "CreateHiResTimer exception: Unable to allocate a system timer."
  virtual bool CreateHiResTimer(std::uint32_t delay, std::function<void()> proc,
                                std::uint32_t& timerId, std::string& errorText) = 0;
  // TimerId 0 does nothing and succeeds; on success TimerId becomes 0.
  virtual bool DestroyHiResTimer(std::uint32_t& timerId, std::string& errorText) = 0;
};

}  // namespace vistrelon
