// The GUI thread as the engine's owner thread: hand-overs from a worker while the GUI thread
// waits, and the precise timers.
#include <unistd.h>
#include <QThread>
#include <QTimer>
#include <atomic>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "framework/QtOwnerThread.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class QtOwnerThreadTest : public testsupport::GuiTest {};

// Whether the thread sleeps (blocked in a wait), from its state in /proc.
bool Blocked(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  const auto close = all.rfind(')');  // the name in parentheses may hold blanks
  return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'S';
}

TEST_F(QtOwnerThreadTest, AWorkersSendsRunOnTheGuiThreadWhileItWaitsInDeliverPending) {
  auto owner = QtOwnerThread::Create();
  std::vector<int> order;  // touched only on the GUI thread
  std::atomic<bool> workerDone{false};
  int otherEvents = 0;
  QObject other;
  // An event for another object: DeliverPending must not run it (no full event loop).
  QMetaObject::invokeMethod(
      &other, [&] { ++otherEvents; }, Qt::QueuedConnection);

  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      int seenBySender = -1;
      owner->Post([&order, i] { order.push_back(2 * i); });
      owner->Send([&order, &seenBySender, i] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        order.push_back(2 * i + 1);
        seenBySender = i;
      });
      // Send returns only after the hand-over ran.
      EXPECT_EQ(seenBySender, i);
    }
    workerDone = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!workerDone && std::chrono::steady_clock::now() < deadline) {
    owner->DeliverPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  ASSERT_TRUE(workerDone);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(order[static_cast<std::size_t>(i)], i) << "posts and sends keep their order";
  EXPECT_EQ(otherEvents, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(otherEvents, 1);

  // On the GUI thread itself a send runs at once.
  bool ran = false;
  owner->Send([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(QtOwnerThreadTest, AWorkerBlockedInSendIsReleasedWhenTheOwnerGoes) {
  auto owner = QtOwnerThread::Create();
  std::atomic<bool> sent{false};
  std::atomic<bool> ran{false};
  std::atomic<pid_t> workerId{0};
  std::thread worker([&, copy = std::weak_ptr<QtOwnerThread>(owner)] {
    workerId = ::gettid();
    if (auto o = copy.lock()) {
      QtOwnerThread* raw = o.get();
      o.reset();
      sent = true;
      raw->Send([&] { ran = true; });
    }
  });
  // After "sent" the worker can only block inside Send, once its hand-over is queued: the owner
  // may go only then (before, the worker would call Send on a freed object).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(sent && Blocked(workerId)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(sent && Blocked(workerId)) << "the worker never waited in Send";
  owner.reset();  // last reference, on the GUI thread: deleted now
  worker.join();
  EXPECT_FALSE(ran) << "the queued hand-over was dropped, and its sender released";
}

TEST_F(QtOwnerThreadTest, PreciseTimersTickOnTheGuiThreadUntilDestroyed) {
  auto owner = QtOwnerThread::Create();
  int ticks = 0;
  std::uint32_t id = 0;
  std::string error;
  ASSERT_TRUE(owner->CreateHiResTimer(
      10,
      [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ++ticks;
      },
      id, error))
      << error;
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 30000));
  ASSERT_TRUE(owner->DestroyHiResTimer(id, error)) << error;
  EXPECT_EQ(id, 0u);
  const int stopped = ticks;
  QTest::qWait(60);
  EXPECT_EQ(ticks, stopped);

  EXPECT_TRUE(owner->DestroyHiResTimer(id, error)) << "id 0 does nothing";
  std::uint32_t unknown = 4711;
  EXPECT_FALSE(owner->DestroyHiResTimer(unknown, error));
  EXPECT_EQ(error, "DestroyHiResTimer exception: Unable to deallocate a system timer.");
  std::uint32_t none = 0;
  EXPECT_FALSE(owner->CreateHiResTimer(
      0, [] {}, none, error));
  EXPECT_EQ(error, "CreateHiResTimer exception: Unable to allocate a system timer.");

  // A worker's timer is made on the GUI thread for it.
  std::uint32_t fromWorker = 0;
  std::atomic<bool> made{false};
  int workerTicks = 0;
  std::thread worker([&] {
    std::string e;
    made = owner->CreateHiResTimer(
        5, [&] { ++workerTicks; }, fromWorker, e);
  });
  while (!made) {
    owner->DeliverPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return workerTicks > 0; }, 30000));
  EXPECT_TRUE(owner->DestroyHiResTimer(fromWorker, error));
}

}  // namespace
}  // namespace vistrelon
