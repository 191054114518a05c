#include "framework/QtOwnerThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace vistrelon {

namespace {
// A hand-over that fails must not unwind through Qt's event delivery; it still releases its
// sender when it returns.
void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    // The hand-over's own code reports what it must; Qt's event delivery cannot take more.
  }
}
}  // namespace

QtOwnerThread::QtOwnerThread() = default;

std::shared_ptr<QtOwnerThread> QtOwnerThread::Create() {
  return std::shared_ptr<QtOwnerThread>(new QtOwnerThread, [](QtOwnerThread* owner) {
    if (owner->IsCurrent())
      delete owner;
    else
      owner->deleteLater();
  });
}

// Calls still queued are dropped; Qt releases any worker blocked in Send on them.
QtOwnerThread::~QtOwnerThread() = default;

bool QtOwnerThread::IsCurrent() const {
  return QThread::currentThread() == thread();
}

void QtOwnerThread::Send(std::function<void()> fn) {
  if (IsCurrent()) {
    RunGuarded(fn);
    return;
  }
  QMetaObject::invokeMethod(
      this, [fn = std::move(fn)] { RunGuarded(fn); }, Qt::BlockingQueuedConnection);
}

void QtOwnerThread::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      this, [fn = std::move(fn)] { RunGuarded(fn); }, Qt::QueuedConnection);
}

void QtOwnerThread::DeliverPending() {
  if (!IsCurrent()) return;
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool QtOwnerThread::CreateHiResTimer(std::uint32_t delay, std::function<void()> proc,
                                     std::uint32_t& timerId, std::string& errorText) {
  if (!IsCurrent()) {
    // Timers belong to the GUI thread; a worker asks it to make one.
    bool ok = false;
    Send([&] { ok = CreateHiResTimer(delay, proc, timerId, errorText); });
    return ok;
  }
  if (delay == 0 || !proc) {
    errorText = "CreateHiResTimer exception: Unable to allocate a system timer.";
    return false;
  }
  auto timer = std::make_unique<QTimer>(this);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(static_cast<int>(delay));
  connect(timer.get(), &QTimer::timeout, this, [proc = std::move(proc)] { RunGuarded(proc); });
  timer->start();
  timerId = nextTimerId_++;
  timers_[timerId] = std::move(timer);
  return true;
}

bool QtOwnerThread::DestroyHiResTimer(std::uint32_t& timerId, std::string& errorText) {
  if (timerId == 0) return true;
  if (!IsCurrent()) {
    bool ok = false;
    Send([&] { ok = DestroyHiResTimer(timerId, errorText); });
    return ok;
  }
  const auto it = timers_.find(timerId);
  if (it == timers_.end()) {
    errorText = "DestroyHiResTimer exception: Unable to deallocate a system timer.";
    return false;
  }
  it->second->stop();
  // The timer may be the one whose tick is running now: let it go after the tick.
  it->second.release()->deleteLater();
  timers_.erase(it);
  timerId = 0;
  return true;
}

}  // namespace vistrelon
