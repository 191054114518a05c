// The owner-thread rule checked: an entry of a session, a stream or a capture called from
// another thread stops the program, naming the function.
#include "engine/thread/ThreadCheck.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/capture/Capture.h"
#include "engine/record/SegmentRecorder.h"
#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

TEST(ThreadCheck, AnEventLoopIsCurrentOnTheThreadThatMadeIt) {
  EventLoop loop;
  EXPECT_TRUE(loop.IsCurrent());
  bool elsewhere = true;
  std::thread([&] { elsewhere = loop.IsCurrent(); }).join();
  EXPECT_FALSE(elsewhere);
}

TEST(ThreadCheck, EntriesCalledOffTheOwnerThreadAbortNamingTheFunction) {
  if (!ThreadChecksOn()) GTEST_SKIP() << "built without VISTRELON_THREAD_CHECKS";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto loop = std::make_shared<EventLoop>();
  CameraSession session(loop, CameraSession::Options{}, nullptr);
  Capture capture(loop, nullptr);
  const auto offThread = [](const std::function<void()>& fn) { std::thread(fn).join(); };
  EXPECT_DEATH(offThread([&] { session.Disconnect(); }),
               "CameraSession::Disconnect.*called off its owner thread");
  EXPECT_DEATH(offThread([&] { session.Stream().Disconnect(); }),
               "CameraStream::Disconnect.*called off its owner thread");
  EXPECT_DEATH(offThread([&] { capture.SecondTick(); }),
               "Capture::SecondTick.*called off its owner thread");
  // A segment's recorder, handed no owner, belongs to the thread that made it.
  testsupport::TempDir dir;
  struct : SegmentListener {
    void SegmentOpened(const SegmentInfo&) override {}
    void SegmentGrew(const SegmentInfo&) override {}
    void SegmentClosed(const SegmentInfo&, bool) override {}
    void RecordStateChanged(RecordState, const std::string&) override {}
  } listener;
  SegmentRecorder segments(dir.Path(), "view", "", SegmentPolicy{}, listener);
  EXPECT_DEATH(offThread([&] { segments.Tick(0); }),
               "SegmentRecorder::Tick.*called off its owner thread");
  // On the owner thread the same calls run.
  session.Disconnect();
  capture.SecondTick();
  segments.Tick(0);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_FALSE(segments.IsWriting());
}

}  // namespace
}  // namespace vistrelon
