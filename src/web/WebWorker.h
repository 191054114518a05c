// One thread of the web layer's own for work that may wait: the database (logins, sessions) and
// password hashes (each takes 64 MiB and a good part of a second). Jobs run one at a time, in
// the order given; the server's thread never waits for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vistrelon::web {

class WebWorker {
 public:
  WebWorker();
  // Jobs not yet begun are dropped; the one running ends first.
  ~WebWorker();
  WebWorker(const WebWorker&) = delete;
  WebWorker& operator=(const WebWorker&) = delete;

  // False when the queue is full (the caller answers 503): a flood waits nowhere.
  bool Post(std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vistrelon::web
