#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/avi/AviFileInfo.h"
#include "engine/capture/Capture.h"
#include "engine/capture/CaptureCount.h"
#include "engine/session/CameraStream.h"
#include "engine/thread/EventLoop.h"
#include "support/RecordingTestHelpers.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using recordingtest::Picture;
using recordingtest::Probe;

namespace {

using testsupport::LocalDate;

// A capture as a viewer frame owns it: an owner thread whose timers are never run (the test
// calls the tick handlers), the shown picture, and a record of what the owner is told.
struct Rig : Capture::Listener {
  std::shared_ptr<EventLoop> loop = std::make_shared<EventLoop>();
  DateTime now = LocalDate(2024, 3, 4);  // a Monday
  Image shown = Picture(64, 48, 0);
  std::vector<SessionStatus> statuses;
  std::vector<std::string> errors;  // shown to the user
  std::vector<std::string> captureErrors;
  std::vector<std::string> opened, closed;
  Capture capture{loop, this, [this] { return now; }};

  const Image& CapturePicture() override { return shown; }
  void OnCaptureStatus(SessionStatus status) override { statuses.push_back(status); }
  void OnFrameError(const std::string& t) override { errors.push_back(t); }
  void OnCaptureError(const std::string& t) override {
    captureErrors.push_back(t);
    // What the owner does: Disconnect, which stops the capture without notification.
    std::string ignored;
    capture.StopCapture(ignored, false);
  }
  void OnFileOpened(const std::string& f) override { opened.push_back(f); }
  void OnFileClosed(const std::string& f, std::int64_t) override { closed.push_back(f); }

  bool Start(const std::string& folder, const std::string& codec = "MJPG", int fps = 8,
             int divisor = 1, bool oneCycle = false, int maxDuration = 60000,
             int maxSize = 2000000000, std::string* error = nullptr) {
    TCaptureParamsRec params;
    params.folder = folder;
    params.captureName = "cap100";
    params.streamName = "Front gate";
    params.codec = codec;
    params.quality = 5000;
    params.framesPerSecond = fps;
    params.secondsDivisor = divisor;
    params.capOneCycle = oneCycle;
    params.maxDuration = maxDuration;
    params.maxFileSize = maxSize;
    const CaptureStartResult result = capture.StartCapture(params);
    if (error) *error = result.errorText;
    return result.started;
  }

  // One second of capture: frames frame-pace ticks, then the one-second tick.
  void Second(int frames = 1) {
    for (int i = 0; i < frames; ++i) capture.FrameTick();
    capture.SecondTick();
  }
};

}  // namespace

TEST(Capture, FrameIntervalRoundsToNearestTiesToEven) {
  const struct {
    int fps, divisor, interval;
  } cases[] = {{8, 1, 125}, {1, 1, 1000}, {15, 1, 67},  {1, 60, 60000}, {16, 1, 62},
               {24, 1, 42}, {3, 1, 333},  {10, 3, 300}, {30, 60, 2000}, {30, 1, 33}};
  for (const auto& c : cases)
    EXPECT_EQ(Capture::FrameIntervalFor(c.fps, c.divisor), c.interval) << c.fps << "/" << c.divisor;
}

TEST(Capture, ValuesOutsideTheirRangesFallBack) {
  testsupport::TempDir dir;
  const struct {
    int fps, divisor, duration, size;
    int fpsUsed, divisorUsed, durationUsed, sizeUsed;
  } cases[] = {
      {0, 0, 59999, 49999999, 8, 1, 1800000, 2000000000},
      {31, 61, 1800001, 2000000001, 8, 1, 1800000, 2000000000},
      {-1, -5, -60000, -1, 8, 1, 1800000, 2000000000},
      {1, 60, 60000, 50000000, 1, 60, 60000, 50000000},
      {30, 1, 1800000, 2000000000, 30, 1, 1800000, 2000000000},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.Start(dir.Path(), "", c.fps, c.divisor, false, c.duration, c.size));
    EXPECT_EQ(rig.capture.FramesPerSecond(), c.fpsUsed);
    EXPECT_EQ(rig.capture.SecondsDivisor(), c.divisorUsed);
    EXPECT_EQ(rig.capture.MaxDuration(), c.durationUsed);
    EXPECT_EQ(rig.capture.MaxFileSize(), c.sizeUsed);
    EXPECT_EQ(rig.capture.FrameInterval(), Capture::FrameIntervalFor(c.fpsUsed, c.divisorUsed));
    rig.Second();
    const std::string file = rig.capture.CaptureFile();
    std::string error;
    ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
    // The file's rate is the rate used.
    EXPECT_EQ(Probe(file)["r_frame_rate"],
              std::to_string(c.fpsUsed) + "/" + std::to_string(c.divisorUsed));
    std::filesystem::remove(file);
  }
}

TEST(Capture, RotatesBetweenTheTwoFilesOfTheWeekdayFolder) {
  testsupport::TempDir dir;
  const std::string root = dir.Path() + "Vistrelon/Capture/";
  Rig rig;
  ASSERT_TRUE(rig.Start(root + "1_MON/", "MP42"));
  EXPECT_EQ(rig.capture.CaptureFile(), root + "1_MON/cap100-a.avi");
  EXPECT_EQ(rig.statuses, std::vector<SessionStatus>{SessionStatus::CaptureStarted});
  EXPECT_EQ(ActiveCaptureCount(), 1);

  // The duration limit (one minute) is counted in one-second ticks.
  for (int s = 0; s < 59; ++s) rig.Second(2);
  EXPECT_EQ(rig.capture.CaptureFile(), root + "1_MON/cap100-a.avi");
  rig.Second(2);
  EXPECT_EQ(rig.capture.CaptureFile(), root + "1_MON/cap100-b.avi");
  EXPECT_EQ(rig.closed, std::vector<std::string>{root + "1_MON/cap100-a.avi"});
  auto a = Probe(root + "1_MON/cap100-a.avi");
  EXPECT_EQ(a["nb_read_frames"], "120");
  EXPECT_EQ(a["title"], "Front gate");
  EXPECT_EQ(recordingtest::DecodeErrors(root + "1_MON/cap100-a.avi"), "");

  // The next rotation replaces the older file, "-a".
  std::filesystem::last_write_time(
      root + "1_MON/cap100-a.avi",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  for (int s = 0; s < 60; ++s) rig.Second(1);
  EXPECT_EQ(rig.capture.CaptureFile(), root + "1_MON/cap100-a.avi");
  EXPECT_EQ(Probe(root + "1_MON/cap100-b.avi")["nb_read_frames"], "60");

  // Past midnight the next file goes into the new day's folder.
  rig.now = LocalDate(2024, 3, 5, 0) + std::chrono::minutes(1);
  for (int s = 0; s < 60; ++s) rig.Second(1);
  EXPECT_EQ(rig.capture.CaptureFile(), root + "2_TUE/cap100-a.avi");
  EXPECT_EQ(rig.capture.CaptureFolder(), root + "2_TUE/");
  EXPECT_EQ(Probe(root + "1_MON/cap100-a.avi")["nb_read_frames"], "60");

  // Rotation tells the owner nothing; capture simply goes on.
  EXPECT_EQ(rig.statuses, std::vector<SessionStatus>{SessionStatus::CaptureStarted});
  EXPECT_TRUE(rig.capture.IsCapturing());
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  EXPECT_EQ(rig.statuses, (std::vector<SessionStatus>{SessionStatus::CaptureStarted,
                                                      SessionStatus::CaptureStopped}));
  EXPECT_EQ(ActiveCaptureCount(), 0);
  EXPECT_EQ(rig.errors, std::vector<std::string>{});
}

TEST(Capture, StartWithBothFilesOfEqualTimeReplacesA) {
  testsupport::TempDir dir;
  for (const char* name : {"cap100-a.avi", "cap100-b.avi"}) {
    { std::ofstream(dir.Path() + name) << "old"; }
    std::filesystem::last_write_time(
        dir.Path() + name,
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 7));
  }
  std::filesystem::last_write_time(dir.Path() + "cap100-b.avi",
                                   std::filesystem::last_write_time(dir.Path() + "cap100-a.avi"));
  Rig rig;
  ASSERT_TRUE(rig.Start(dir.Path()));
  EXPECT_EQ(rig.capture.CaptureFile(), dir.Path() + "cap100-a.avi");
  EXPECT_EQ(recordingtest::ReadFile(dir.Path() + "cap100-b.avi"), "old");
}

TEST(Capture, OneCycleStopsAfterTheFirstFile) {
  testsupport::TempDir dir;
  Rig rig;
  ASSERT_TRUE(rig.Start(dir.Path(), "MJPG", 8, 1, true, 60000));
  for (int s = 0; s < 59; ++s) rig.Second();
  EXPECT_TRUE(rig.capture.IsCapturing());
  rig.Second();
  EXPECT_FALSE(rig.capture.IsCapturing());
  EXPECT_FALSE(rig.capture.HasOpenFile());
  EXPECT_EQ(rig.statuses, (std::vector<SessionStatus>{SessionStatus::CaptureStarted,
                                                      SessionStatus::CaptureStopped}));
  EXPECT_EQ(ActiveCaptureCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "cap100-b.avi"));
  EXPECT_EQ(Probe(dir.Path() + "cap100-a.avi")["nb_read_frames"], "60");
  // Later ticks (already handed over) do nothing.
  rig.Second();
  EXPECT_EQ(rig.statuses.size(), 2u);
  EXPECT_EQ(rig.captureErrors, std::vector<std::string>{});
}

// The size limit bounds the file: the bytes really written are counted, before every frame, so
// the file rotates at the first frame that finds it full and passes its limit by one frame at
// most. 640 x 480 uncompressed frames are 921600 bytes; a 50000000-byte file is full after 55.
TEST(Capture, SizeLimitCountsTheBytesWritten) {
  testsupport::TempDir dir;
  Rig rig;
  rig.shown = Picture(640, 480, 1);
  ASSERT_TRUE(rig.Start(dir.Path(), "", 30, 1, false, 1800000, 50000000));
  for (int s = 1; s <= 18; ++s) rig.Second(3);
  EXPECT_EQ(rig.capture.CaptureFile(), dir.Path() + "cap100-a.avi");
  EXPECT_GE(rig.capture.CaptureBytes(), 54 * 921600);
  EXPECT_LT(rig.capture.CaptureBytes(), 50000000);
  EXPECT_EQ(rig.capture.CaptureBytes(),
            static_cast<std::int64_t>(std::filesystem::file_size(dir.Path() + "cap100-a.avi")));
  // Frame 55 fills the file; frame 56 starts the next, whose time counts from there.
  rig.Second(3);
  EXPECT_EQ(rig.capture.CaptureFile(), dir.Path() + "cap100-b.avi");
  EXPECT_EQ(rig.capture.FrameIndex(), 2);
  EXPECT_EQ(rig.capture.CaptureElapsed(), 1000);
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  const auto size = std::filesystem::file_size(dir.Path() + "cap100-a.avi");
  EXPECT_GE(size, 50000000u);
  // At most one frame more, and the final index.
  EXPECT_LT(size, 50000000u + 921600 + 4096);
  auto a = Probe(dir.Path() + "cap100-a.avi");
  EXPECT_EQ(a["nb_frames"], "55");
  EXPECT_EQ(a["codec_name"], "rawvideo");
}

// While the camera is away the capture writes nothing, but its time goes on.
TEST(Capture, APausedCaptureCountsTimeButWritesNoFrame) {
  testsupport::TempDir dir;
  Rig rig;
  ASSERT_TRUE(rig.Start(dir.Path(), "MJPG", 8, 1, false, 60000));
  rig.Second(4);
  rig.capture.SetPaused(true);
  for (int s = 0; s < 5; ++s) rig.Second(8);
  EXPECT_EQ(rig.capture.FrameIndex(), 4);
  EXPECT_EQ(rig.capture.CaptureElapsed(), 6000);
  EXPECT_EQ(rig.capture.FramesFlushed(), 4);
  rig.capture.SetPaused(false);
  rig.Second(2);
  EXPECT_EQ(rig.capture.FrameIndex(), 6);
  // The duration limit counts the time away too.
  for (int s = 0; s < 53; ++s) rig.Second(0);
  EXPECT_EQ(rig.capture.CaptureFile(), dir.Path() + "cap100-b.avi");
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  EXPECT_EQ(Probe(dir.Path() + "cap100-a.avi")["nb_read_frames"], "6");
}

TEST(Capture, AtMostTwoCapturesRunAtOnce) {
  testsupport::TempDir dir;
  auto first = std::make_unique<Rig>();
  Rig second, third;
  ASSERT_TRUE(first->Start(dir.Path() + "1/"));
  ASSERT_TRUE(second.Start(dir.Path() + "2/"));
  EXPECT_EQ(ActiveCaptureCount(), 2);
  std::string error;
  EXPECT_FALSE(third.Start(dir.Path() + "3/", "MJPG", 8, 1, false, 60000, 2000000000, &error));
  EXPECT_EQ(error,
            "StartCapture exception: Two captures are running already; a third cannot start.");
  EXPECT_FALSE(third.capture.IsCapturing());
  EXPECT_EQ(third.statuses, std::vector<SessionStatus>{});
  EXPECT_EQ(ActiveCaptureCount(), 2);
  // Restarting a running capture stops it first, so it does not count twice.
  EXPECT_TRUE(second.Start(dir.Path() + "2/"));
  EXPECT_EQ(ActiveCaptureCount(), 2);
  // A capture that ends with its owner frees its place.
  first.reset();
  EXPECT_EQ(ActiveCaptureCount(), 1);
  EXPECT_TRUE(third.Start(dir.Path() + "3/"));
  EXPECT_EQ(ActiveCaptureCount(), 2);
  ASSERT_TRUE(second.capture.StopCapture(error, false));
  ASSERT_TRUE(second.capture.StopCapture(error, false));  // twice: no second count down
  EXPECT_EQ(ActiveCaptureCount(), 1);
  ASSERT_TRUE(third.capture.StopCapture(error, true));
  EXPECT_EQ(ActiveCaptureCount(), 0);
}

TEST(Capture, FolderThatCannotBeCreatedFailsTheStart) {
  testsupport::TempDir dir;
  { std::ofstream(dir.Path() + "Vistrelon") << "in the way"; }
  const std::string folder = dir.Path() + "Vistrelon/Capture/1_MON/";
  Rig rig;
  std::string error;
  EXPECT_FALSE(rig.Start(folder, "MP42", 8, 1, false, 60000, 2000000000, &error));
  EXPECT_EQ(error,
            "StartCapture exception: MakeCapFilename exception: " + folder + "\r\nNot a directory");
  EXPECT_FALSE(rig.capture.IsCapturing());
  EXPECT_EQ(ActiveCaptureCount(), 0);
  EXPECT_EQ(rig.statuses, std::vector<SessionStatus>{});
}

TEST(Capture, FailedRotationEndsTheCaptureThroughTheOwner) {
  testsupport::TempDir dir;
  const std::string root = dir.Path() + "Vistrelon/Capture/";
  Rig rig;
  ASSERT_TRUE(rig.Start(root + "1_MON/", "MP42"));
  std::filesystem::create_directories(root);
  { std::ofstream(root + "2_TUE") << "a file where the folder should be"; }
  rig.now = LocalDate(2024, 3, 5);
  for (int s = 0; s < 60; ++s) rig.Second();
  // The error is handed over later, like a posted message.
  EXPECT_EQ(rig.captureErrors, std::vector<std::string>{});
  EXPECT_FALSE(rig.capture.HasOpenFile());
  rig.loop->DeliverPending();
  ASSERT_EQ(rig.captureErrors.size(), 1u);
  EXPECT_EQ(rig.captureErrors[0].rfind("MakeCapFilename exception: " + root + "2_TUE/\r\n", 0), 0u)
      << rig.captureErrors[0];
  EXPECT_EQ(ActiveCaptureCount(), 0);
  EXPECT_FALSE(rig.capture.IsCapturing());
  // The file finished before the rotation plays.
  EXPECT_EQ(Probe(root + "1_MON/cap100-a.avi")["nb_read_frames"], "60");
}

TEST(Capture, FileBeingCapturedCannotBeReadUntilStopped) {
  testsupport::TempDir dir;
  Rig rig;
  ASSERT_TRUE(rig.Start(dir.Path()));
  rig.Second(3);
  std::string name, error;
  EXPECT_FALSE(GetAVIFileStreamName(rig.capture.CaptureFile(), name, error));
  ASSERT_TRUE(rig.capture.StopCapture(error, true));
  EXPECT_TRUE(GetAVIFileStreamName(dir.Path() + "cap100-a.avi", name, error)) << error;
  EXPECT_EQ(name, "Front gate");
}

TEST(Capture, StopWithoutCaptureSucceedsQuietly) {
  Rig rig;
  std::string error = "?";
  EXPECT_TRUE(rig.capture.StopCapture(error, true));
  EXPECT_EQ(error, "");
  EXPECT_EQ(rig.statuses, std::vector<SessionStatus>{});
  // Ticks without a capture do nothing.
  rig.Second();
  EXPECT_EQ(rig.errors, std::vector<std::string>{});
}

TEST(Capture, TimersOfTheOwnerThreadDriveTheCapture) {
  testsupport::TempDir dir;
  Rig rig;
  ASSERT_TRUE(rig.Start(dir.Path(), "MJPG", 30, 1));
  const std::string file = rig.capture.CaptureFile();
  // Until the second tick has flushed and then some more frames.
  rig.loop->RunUntil(
      [&] { return rig.capture.CaptureElapsed() >= 1000 && rig.capture.FrameIndex() >= 35; },
      std::chrono::seconds(10));
  // What a crash now would leave: the frames up to the tick.
  std::filesystem::copy_file(file, file + ".crash.avi");
  const int flushed = std::atoi(Probe(file + ".crash.avi")["nb_frames"].c_str());
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  EXPECT_GE(flushed, 1);
  EXPECT_GE(std::atoi(Probe(file)["nb_read_frames"].c_str()), 35);
}
