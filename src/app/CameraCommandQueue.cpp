#include "app/CameraCommandQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <chrono>
#include <deque>
#include <mutex>

#include "data/camera/CameraDb.h"
#include "framework/DialogPresenter.h"
#include "net/CameraCommands.h"

namespace vistrelon {

namespace {

// Viewer windows 1 to 5, each with its tiles: one thread for every tile that has a command
// under way, so that cameras which do not answer never hold up one that does.
constexpr int kViewers = 5;

void ShowOnWindowThread(const std::string& error) {
  QMetaObject::invokeMethod(
      qApp, [error] { DisplayMsg(error, true); }, Qt::QueuedConnection);
}

}  // namespace

QThreadPool& CommandPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool(qApp);
    p->setMaxThreadCount(kViewers * static_cast<int>(kMaxViews));
    p->setExpiryTimeout(5000);
    return p;
  }();
  return *pool;
}

// Shared with the thread that works the queue, which may outlive the queue's owner.
struct CameraCommandQueue::State {
  mutable std::mutex mutex;
  std::deque<std::function<void()>> waiting;
  bool working = false;  // a pool thread is working the queue
  bool closed = false;
};

CameraCommandQueue::CameraCommandQueue() : state_(std::make_shared<State>()) {}

CameraCommandQueue::~CameraCommandQueue() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->closed = true;
  state_->waiting.clear();
}

bool CameraCommandQueue::Enqueue(std::function<void()> request) {
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->closed || state->waiting.size() >= kMaxWaiting) return false;
    state->waiting.push_back(std::move(request));
    if (state->working) return true;
    state->working = true;
  }
  // One thread at a time works this queue, in order, until it is empty.
  CommandPool().start([state] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->waiting.empty()) {
          state->working = false;
          return;
        }
        next = std::move(state->waiting.front());
        state->waiting.pop_front();
      }
      next();
    }
  });
  return true;
}

bool CameraCommandQueue::SendInBackground(const CameraCommandRequest& url) {
  return Enqueue([url] {
    std::string response, error;
    if (!SendHTTPCommandURL(url, response, error)) ShowOnWindowThread(error);
  });
}

bool CameraCommandQueue::Fetch(const CameraCommandRequest& url, QObject* context,
                               std::function<void(const std::string& response)> done) {
  // Made here, on the window thread, and looked at only there.
  QPointer<QObject> receiver(context);
  return Enqueue([url, receiver, done = std::move(done)] {
    std::string response, error;
    if (!SendHTTPCommandURL(url, response, error)) response.clear();
    QMetaObject::invokeMethod(
        qApp,
        [receiver, done, response, error] {
          if (!error.empty()) DisplayMsg(error, true);
          if (receiver) done(response);
        },
        Qt::QueuedConnection);
  });
}

bool CameraCommandQueue::Run(std::function<bool(std::string& errorText)> work, QObject* context,
                             std::function<void(bool ok)> done) {
  QPointer<QObject> receiver(context);
  return Enqueue([work = std::move(work), receiver, done = std::move(done)] {
    std::string error;
    const bool ok = work(error);
    QMetaObject::invokeMethod(
        qApp,
        [receiver, done, ok, error] {
          if (!ok) DisplayMsg(error, true);
          if (receiver && done) done(ok);
        },
        Qt::QueuedConnection);
  });
}

std::size_t CameraCommandQueue::Waiting() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->waiting.size();
}

bool CameraCommandQueue::Busy() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->working;
}

bool WaitForCameraCommands(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The answers of preset lists come back as queued calls: deliver them as well.
  for (;;) {
    const bool done = CommandPool().waitForDone(20);
    QCoreApplication::sendPostedEvents();
    if (done) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

}  // namespace vistrelon
