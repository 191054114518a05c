// Camera commands away from the window thread. Each tile has one queue, so its camera gets the
// commands in the order they were given, one after the other; a camera that does not answer
// holds up only its own queue, never the window or another camera.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "net/CameraCommands.h"

class QObject;
class QThreadPool;

namespace vistrelon {

// The threads on which camera requests wait for their answer. Owned by the application, which
// waits for them when it ends (each request gives up after ten seconds).
QThreadPool& CommandPool();

class CameraCommandQueue {
 public:
  // Requests that may wait behind the one being sent; more are dropped, so that clicks on a
  // camera that does not answer do not pile up into minutes of moves.
  static constexpr std::size_t kMaxWaiting = 16;

  CameraCommandQueue();
  // Requests still waiting are dropped; the one being sent ends by itself within its time.
  ~CameraCommandQueue();
  CameraCommandQueue(const CameraCommandQueue&) = delete;
  CameraCommandQueue& operator=(const CameraCommandQueue&) = delete;

  // Sends a request whose answer is not used, after those queued before it. Only an unexpected
  // failure is shown (on the window thread). False when the request was dropped.
  bool SendInBackground(const CameraCommandRequest& url);
  // Sends a request after those queued before it and hands the answer (empty when the camera
  // gave none) to done on the window thread, unless context is gone by then. An unexpected
  // failure is shown first. False when the request was dropped (done is never called then).
  bool Fetch(const CameraCommandRequest& url, QObject* context,
             std::function<void(const std::string& response)> done);

  // Runs work (a command of another kind, such as an ONVIF one) after those queued before it;
  // a failure's text is shown on the window thread. done, when given, gets whether it
  // succeeded on the window thread, unless context is gone by then. False when dropped.
  bool Run(std::function<bool(std::string& errorText)> work, QObject* context = nullptr,
           std::function<void(bool ok)> done = nullptr);

  // Requests waiting behind the one being sent, and whether one is being sent.
  std::size_t Waiting() const;
  bool Busy() const;

 private:
  struct State;
  bool Enqueue(std::function<void()> request);

  std::shared_ptr<State> state_;
};

// Waits until every camera request queued so far has ended (true) or the time is up (false),
// delivering the answers that came back meanwhile.
bool WaitForCameraCommands(int milliseconds);

}  // namespace vistrelon
