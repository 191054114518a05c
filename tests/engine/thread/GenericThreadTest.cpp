/*
 * Exercises TGenericThread and ThreadTerminate. A TGenericThread's procedure receives ThreadFlags
 * to poll for a terminate request. ThreadTerminate asks a thread to stop, waits, and on success
 * resets the caller's pointer. A true second constructor argument creates the thread suspended
 * until ThreadResume. ThreadTerminate's third argument permits forcible termination when the
 * procedure does not respond, and its optional callback delivers work while it waits. EventLoop's
 * high-resolution timers are checked at the end.
 */
#include "engine/thread/GenericThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/thread/EventLoop.h"

namespace vistrelon {
namespace {

TEST(ThreadTerminate, NoThreadSucceedsAtOnce) {
  std::unique_ptr<TGenericThread> none;
  std::string error;
  EXPECT_TRUE(ThreadTerminate(none, error, true));
  EXPECT_TRUE(error.empty());
}

TEST(TGenericThread, FlagsFollowTheOwnerAndTheProcedureAndNoThreadCountsAsStoppedAndFinished) {
  // Null counts as stopped and finished, so callers may ask about a thread that was never made.
  EXPECT_TRUE(IsTerminateRequested(nullptr));
  EXPECT_TRUE(IsFinished(nullptr));
  auto thread = std::make_unique<TGenericThread>(
      [](ThreadFlags& flags) {
        while (!flags.IsTerminateRequested())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
      },
      true, 3000);
  EXPECT_FALSE(IsTerminateRequested(thread.get()));
  EXPECT_FALSE(IsFinished(thread.get()));
  // The request is recorded before the procedure ever runs, so after the resume its loop exits on
  // the first check.
  thread->RequestTerminate();
  EXPECT_TRUE(IsTerminateRequested(thread.get()));
  EXPECT_FALSE(IsFinished(thread.get())) << "a suspended procedure has not run yet";
  std::string error;
  ASSERT_TRUE(thread->ThreadResume(error)) << error;
  ASSERT_TRUE(thread->Flags()->WaitFinished(10000));
  EXPECT_TRUE(IsFinished(thread.get()));
}

TEST(ThreadTerminate, SuspendedThreadRunsOnlyAfterResumeAndStopsOnRequest) {
  std::atomic<bool> ran{false};
  auto thread = std::make_unique<TGenericThread>(
      [&](ThreadFlags& flags) {
        ran = true;
        while (!flags.IsTerminateRequested())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 7;
      },
      true, 3000);
  // A thread made suspended holds one suspension. The 30 ms wait would let an unsuspended
  // procedure start.
  EXPECT_EQ(thread->SuspendCount(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(ran);
  std::string error;
  ASSERT_TRUE(thread->ThreadResume(error));
  EXPECT_EQ(thread->SuspendCount(), 0);
  // Resuming at a count of zero still succeeds and leaves the count at zero.
  ASSERT_TRUE(thread->ThreadResume(error)) << "a second resume does nothing";
  while (!ran) std::this_thread::yield();
  // Terminating only once the procedure is running exercises the request path rather than the
  // suspended one.
  EXPECT_TRUE(ThreadTerminate(thread, error, true)) << error;
  EXPECT_EQ(thread, nullptr);
}

TEST(ThreadTerminate, TerminatingASuspendedThreadLetsItSeeTheRequest) {
  auto thread = std::make_unique<TGenericThread>(
      [](ThreadFlags& flags) { return flags.IsTerminateRequested() ? 0 : 1; }, true, 3000);
  std::string error;
  // The procedure finishes as soon as it runs, so success without kill permission shows that a
  // suspended thread is let run to its end.
  EXPECT_TRUE(ThreadTerminate(thread, error, false)) << error;
  EXPECT_EQ(thread, nullptr);
}

TEST(ThreadTerminate, AProcedureThatIgnoresTheRequestIsGivenUp) {
  // Shared and captured by value, so the flag outlives this test for the abandoned thread.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto thread = std::make_unique<TGenericThread>(
      [release](ThreadFlags&) {
        while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
      },
      false, 150);
  std::string error;
  EXPECT_FALSE(ThreadTerminate(thread, error, false));
  EXPECT_EQ(error,
            "ThreadTerminate exception: The thread procedure did not respond to a terminate "
            "request.");
  ASSERT_NE(thread, nullptr) << "without kill permission the caller keeps its reference";
  // With kill permission the call still reports failure, with a longer message, but the pointer is
  // reset.
  EXPECT_FALSE(ThreadTerminate(thread, error, true));
  EXPECT_EQ(error,
            "ThreadTerminate exception: The thread procedure did not respond to a terminate "
            "request--the thread was forcibly terminated, and allocated memory was not "
            "recovered.");
  EXPECT_EQ(thread, nullptr);
  *release = true;  // the abandoned thread ends on its own, touching only what it owns
}

TEST(ThreadTerminate, DeliversTheWorkersHandOversWhileWaiting) {
  auto loop = std::make_shared<EventLoop>();
  std::atomic<int> delivered{0};
  auto thread = std::make_unique<TGenericThread>(
      [&](ThreadFlags& flags) {
        // Blocks in a hand-over to the waiting thread, as a camera reader does.
        while (!flags.IsTerminateRequested())
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Send blocks until the loop runs it on the waiting thread. Without the callback given to
        // ThreadTerminate, the procedure would never finish.
        loop->Send([&] { delivered++; });
        loop->Post([&] { delivered++; });
        return 0;
      },
      false, 3000);
  std::string error;
  EXPECT_TRUE(ThreadTerminate(thread, error, true, [&] { loop->DeliverPending(); })) << error;
  EXPECT_EQ(delivered, 2) << "the post made just before finishing is delivered too";
}

TEST(EventLoop, TimersTickOnTheOwnerThreadUntilDestroyed) {
  EventLoop loop;
  std::uint32_t id = 0;
  int ticks = 0;
  const auto owner = std::this_thread::get_id();
  std::string error;
  // Each tick checks that callbacks run on the thread driving RunUntil.
  ASSERT_TRUE(loop.CreateHiResTimer(
      20,
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        ++ticks;
      },
      id, error));
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(loop.RunUntil([&] { return ticks >= 3; }, std::chrono::seconds(5)));
  ASSERT_TRUE(loop.DestroyHiResTimer(id, error));
  // Destroying resets the id to zero, and a zero id is then accepted as no timer.
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(loop.DestroyHiResTimer(id, error)) << "destroying no timer is harmless";
  const int before = ticks;
  // Four periods of 20 ms with the timer gone must add no tick.
  loop.RunFor(std::chrono::milliseconds(80));
  EXPECT_EQ(ticks, before);
  // An id never handed out fails and is left as it was.
  std::uint32_t bogus = 999;
  EXPECT_FALSE(loop.DestroyHiResTimer(bogus, error));
  EXPECT_EQ(error, "DestroyHiResTimer exception: Unable to deallocate a system timer.");
  EXPECT_EQ(bogus, 999u);
}

}  // namespace
}  // namespace vistrelon
