// The engine's owner thread for the window program: the Qt GUI thread. A worker's Send is a
// blocking queued call into an object living on the GUI thread, a Post a queued one, and the
// high-resolution timers are precise QTimers ticking on the GUI thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/thread/OwnerThread.h"

class QTimer;

namespace vistrelon {

class QtOwnerThread : public QObject, public OwnerThread {
  Q_OBJECT

 public:
  // Made on the GUI thread. The shared pointer may be released on any thread: the object is
  // then deleted on the GUI thread.
  static std::shared_ptr<QtOwnerThread> Create();
  ~QtOwnerThread() override;

  // The GUI thread, where the object lives.
  bool IsCurrent() const override;
  void Send(std::function<void()> fn) override;
  void Post(std::function<void()> fn) override;
  // Runs the sends and posts already queued for this object, and nothing else: no other
  // window events, no timers.
  void DeliverPending() override;
  bool CreateHiResTimer(std::uint32_t delay, std::function<void()> proc, std::uint32_t& timerId,
                        std::string& errorText) override;
  bool DestroyHiResTimer(std::uint32_t& timerId, std::string& errorText) override;

 private:
  QtOwnerThread();

  std::map<std::uint32_t, std::unique_ptr<QTimer>> timers_;
  std::uint32_t nextTimerId_ = 1;
};

}  // namespace vistrelon
