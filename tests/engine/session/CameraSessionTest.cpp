// A camera session against the camera simulator: cameras that drop and come back, captures
// across an outage, and the connections that must not be tried again.
#include "engine/session/CameraSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/capture/CaptureCount.h"
#include "engine/session/ReconnectPolicy.h"
#include "engine/source/StreamSettings.h"
#include "engine/thread/EventLoop.h"
#include "services/Language.h"
#include "support/RecordingTestHelpers.h"
#include "support/SessionOwner.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using namespace std::chrono_literals;

using Owner = testsupport::SessionOwner;

// Puts "--port" and the port in front of the given options, so a simulator restarted with the same
// list listens where the session's URL still points. For example, SimulatorOn(8080, {"--fps",
// "20"}) gives {"--port", "8080", "--fps", "20"}.
std::vector<std::string> SimulatorOn(int port, std::vector<std::string> options = {}) {
  options.insert(options.begin(), {"--port", std::to_string(port)});
  return options;
}

// Pins the reconnect backoff: attempt n waits 2^n seconds, capped at 30, and a negative attempt
// counts as attempt 0. So attempt 4 waits 16 s, and attempt 5, which would be 32 s, waits 30.
TEST(ReconnectPolicy, DelaysDoubleFromOneSecondToThirty) {
  const std::pair<int, int> table[] = {{-1, 1}, {0, 1},  {1, 2},  {2, 4},  {3, 8},
                                       {4, 16}, {5, 30}, {6, 30}, {7, 30}, {100, 30}};
  // The attempt is streamed with each failure so a failing row can be identified.
  for (const auto& [attempt, seconds] : table)
    EXPECT_EQ(ReconnectDelay(attempt), std::chrono::seconds(seconds)) << attempt;
}

// Only None, Requested and AuthFailed end the tries. Every reason where the camera or the network
// ended the connection, including a bad stream or a fault, is tried again.
TEST(ReconnectPolicy, OnlyWhatTheCameraOrTheNetworkEndedIsTriedAgain) {
  const std::pair<EndReason, bool> table[] = {
      {EndReason::None, false},       {EndReason::Requested, false},
      {EndReason::AuthFailed, false}, {EndReason::NetworkError, true},
      {EndReason::HttpStatus, true},  {EndReason::Silence, true},
      {EndReason::FrameLimit, true},  {EndReason::AnswerEnded, true},
      {EndReason::BadStream, true},   {EndReason::Fault, true},
  };
  for (const auto& [reason, retry] : table)
    EXPECT_EQ(ShouldReconnect(reason), retry) << static_cast<int>(reason);
}

// Only the text "0", even with spaces around it, turns reconnection off. Empty text or any other
// word leaves it on.
TEST(CameraSession, ReconnectionIsOnUnlessTheSettingSaysZero) {
  const std::pair<const char*, bool> table[] = {
      {"0", false}, {" 0 ", false}, {"1", true}, {"", true}, {"yes", true}};
  for (const auto& [text, on] : table) EXPECT_EQ(AutoReconnectFromText(text), on) << text;
}

// A ReservedPort keeps the port number for the whole test, so the second simulator binds the same
// port and the session's URL stays valid across the outage.
TEST(CameraSession, ACameraKilledAndRestartedOnTheSamePortComesBackByItself) {
  const testsupport::ReservedPort port;
  auto camera = std::make_unique<testsupport::Simulator>(
      SimulatorOn(port.Port(), {"--size", "160x120", "--fps", "20"}));
  Owner o;
  std::string error;
  // Reconnect only starts the connection. Pictures arrive while RunUntil runs the owner's loop.
  ASSERT_TRUE(o.session.Reconnect(camera->Url(), error)) << error;
  ASSERT_TRUE(o.RunUntil([&] { return o.pictures >= 3; }));
  EXPECT_EQ(o.statuses, std::vector<SessionStatus>{SessionStatus::Connected});

  // Destroying the simulator closes its socket. The session is expected to report Disconnected
  // once, switch to reconnecting and keep the last picture it showed.
  camera.reset();  // killed
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
  EXPECT_TRUE(o.session.IsReconnecting());
  EXPECT_FALSE(o.session.IsConnected());
  EXPECT_TRUE(o.session.HasPicture()) << "the last picture stays";
  // delays records the scheduled waits in seconds. The first try is set 1 s after the drop.
  EXPECT_EQ(o.delays, std::vector<int>{1});
  // Tries while the camera is away fail quietly: the owner hears nothing of them. The tries at
  // 1 s and 3 s fail and schedule the next.
  ASSERT_TRUE(o.RunUntil([&] { return o.delays.size() >= 3; }, 30s));
  // Waits of 1, 2 and 4 s are attempts 0, 1 and 2 of ReconnectDelay. The statuses still end at
  // Disconnected, which shows the failed tries produce no status.
  EXPECT_EQ(o.delays, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(o.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected}));
  EXPECT_EQ(o.session.CurrentOutage().end.reason, EndReason::NetworkError);
  EXPECT_TRUE(o.session.CurrentOutage().hadPicture);

  // The restarted simulator counts its own connections, so a count of 1 means only the successful
  // try reached it. After that, the outage state is back to None.
  camera = std::make_unique<testsupport::Simulator>(
      SimulatorOn(port.Port(), {"--size", "160x120", "--fps", "20"}));
  const int before = o.pictures;
  ASSERT_TRUE(o.RunUntil([&] { return o.pictures >= before + 3; }, 10s));
  EXPECT_TRUE(o.session.IsConnected());
  EXPECT_FALSE(o.session.IsReconnecting());
  EXPECT_EQ(o.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected,
                                        SessionStatus::Connected}));
  EXPECT_EQ(o.session.CurrentOutage().state, OutageState::None);
  EXPECT_EQ(camera->Counter("connections"), 1) << "one try found the camera back";
}

// A capture started before the outage keeps writing frames after the camera returns, without
// opening a second file.
TEST(CameraSession, ACaptureGoesOnIntoTheSameFileAfterASixSecondOutage) {
  const testsupport::ReservedPort port;
  const std::vector<std::string> options =
      SimulatorOn(port.Port(), {"--size", "160x120", "--fps", "20"});
  auto camera = std::make_unique<testsupport::Simulator>(options);
  testsupport::TempDir dir;
  Owner o;
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(camera->Url(), error)) << error;
  // CanCapture must be true before StartMjpgCapture is called.
  ASSERT_TRUE(o.RunUntil([&] { return o.session.CanCapture(); }));
  const CaptureStartResult started = o.StartMjpgCapture(dir.Path());
  ASSERT_TRUE(started) << started.errorText;
  Capture& capture = o.session.CaptureEngine();
  ASSERT_TRUE(o.RunUntil([&] { return capture.FrameIndex() >= 10; }, 30s));
  const int before = capture.FrameIndex();

  camera.reset();
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
  // The frame index and the capture's elapsed milliseconds are taken at the drop. They serve as
  // the baseline for the six-second wait and the checks that follow.
  const int atDrop = capture.FrameIndex();
  const int elapsedAtDrop = capture.CaptureElapsed();
  EXPECT_LE(atDrop, before + 3) << "the drop is seen at once";
  // Six seconds away, as the capture counts them.
  ASSERT_TRUE(o.RunUntil([&] { return capture.CaptureElapsed() >= elapsedAtDrop + 6000; }, 60s));
  // Away: armed, counting, flushed, but no frame of the frozen picture.
  EXPECT_TRUE(capture.IsCapturing());
  // While paused, FrameIndex and FramesFlushed both stay at the drop value. No frames are added
  // for the frozen picture, every frame written before the drop is flushed, and the capture still
  // counts as active.
  EXPECT_TRUE(capture.IsPaused());
  EXPECT_EQ(capture.FrameIndex(), atDrop);
  EXPECT_EQ(capture.FramesFlushed(), atDrop);
  EXPECT_EQ(ActiveCaptureCount(), 1);

  // The same options, so the same port.
  camera = std::make_unique<testsupport::Simulator>(options);
  ASSERT_TRUE(o.RunUntil([&] { return o.session.IsConnected(); }, 20s));
  EXPECT_FALSE(capture.IsPaused());
  const int resumed = capture.FrameIndex();
  EXPECT_TRUE(o.RunUntil([&] { return capture.FrameIndex() >= resumed + 10; }, 30s))
      << "frames go on after the camera is back";
  const int total = capture.FrameIndex();
  const std::string file = capture.CaptureFile();
  // The whole capture is expected in cap100-a.avi in the temporary directory. The absence of
  // cap100-b.avi below shows no second part was started.
  EXPECT_EQ(file, dir.Path() + "cap100-a.avi");
  ASSERT_TRUE(o.session.StopCapture(error, true)) << error;
  EXPECT_EQ(o.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::CaptureStarted,
                                        SessionStatus::Disconnected, SessionStatus::Connected,
                                        SessionStatus::CaptureStopped}));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "cap100-b.avi")) << "one file";
  // Probe reads the file's metadata. nb_read_frames must equal the final FrameIndex, so every
  // counted frame on both sides of the gap is in the file. The title and a decode without errors
  // are checked too.
  auto p = recordingtest::Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["nb_read_frames"], std::to_string(total));
  EXPECT_EQ(p["title"], "Gate");
  EXPECT_EQ(recordingtest::DecodeErrors(file), "");
}

// After the user's Disconnect or the end of the session, a camera that is away is not asked
// again; without either it is.
TEST(CameraSession, DisconnectAndClosingEndTheTries) {
  // Each run uses a fresh simulator and owner. Disconnect and Close must stop further tries, while
  // Nothing is the control case where the tries go on.
  enum class End { Disconnect, Close, Nothing };
  for (const End end : {End::Disconnect, End::Close, End::Nothing}) {
    testsupport::Simulator camera({"--size", "160x120", "--fps", "20"});
    // The owner is held in std::optional so the Close case can destroy it with reset() while the
    // camera keeps running.
    std::optional<Owner> o(std::in_place);
    std::string error;
    ASSERT_TRUE(o->session.Reconnect(camera.Url(), error)) << error;
    ASSERT_TRUE(o->RunUntil([&] { return o->pictures >= 2; }));
    // After the drop the camera answers 503, so every try fails and the session stays in
    // reconnecting.
    ASSERT_TRUE(camera.Drop(60));  // 503 for a minute
    ASSERT_TRUE(o->RunUntil([&] { return o->session.IsReconnecting(); }));
    // The loop is taken before the owner may be reset, so the Close case still has a loop to run
    // below.
    auto loop = o->loop;
    if (end == End::Disconnect) {
      o->session.Disconnect();
      EXPECT_FALSE(o->session.IsReconnecting());
      EXPECT_EQ(o->session.URL(), "");
    } else if (end == End::Close) {
      o.reset();
    }
    // The number of connections the camera has seen when the end is chosen; later counts are
    // compared with it.
    const long connections = camera.Counter("connections");
    if (end == End::Nothing) {
      // The tries at 1 s and 3 s reach the camera (each schedules the next).
      const std::size_t delays = o->delays.size();
      ASSERT_TRUE(o->RunUntil([&] { return o->delays.size() >= delays + 2; }, 30s));
      EXPECT_GE(camera.Counter("connections"), connections + 2);
    } else {
      // 3500 ms reaches past both the 1 s try and the 2 s one after it, at 3 s in total.
      loop->RunFor(3500ms);  // past the tries at 1 s and 3 s: none may come
      EXPECT_EQ(camera.Counter("connections"), connections) << static_cast<int>(end);
    }
  }
}

// Basic auth without credentials gets 401, which counts as AuthFailed. The test expects Connected
// then Disconnected, no scheduled delay, exactly one request, and an outage that GaveUp with
// status 401.
TEST(CameraSession, ARefusedLoginIsNotTriedAgain) {
  testsupport::Simulator camera({"--auth", "basic"});
  Owner o;
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(camera.Url(), error)) << error;
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
  o.RunFor(2500ms);
  EXPECT_EQ(o.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected}));
  EXPECT_EQ(o.delays, std::vector<int>{});
  EXPECT_EQ(camera.Counter("requests"), 1);
  EXPECT_FALSE(o.session.IsReconnecting());
  EXPECT_EQ(o.session.CurrentOutage().state, OutageState::GaveUp);
  EXPECT_EQ(o.session.CurrentOutage().end.statusCode, 401);
}

// Drop(2) cuts the answer. The request sent again at once has no delay, then come the 1 s and 2 s
// tries, hence {1, 2}. A picture resets the attempt count, so the next drop waits 1 s again. All
// three ends are HttpStatus, from the 503 answers.
TEST(CameraSession, APictureStartsTheDelaysAgain) {
  testsupport::Simulator camera({"--size", "160x120", "--fps", "20"});
  Owner o;
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(camera.Url(), error)) << error;
  ASSERT_TRUE(o.RunUntil([&] { return o.pictures >= 2; }));
  // The answer is cut and the camera answers 503 for two seconds: the request sent again at
  // once and the try after 1 s get that, the try 2 s later the camera.
  ASSERT_TRUE(camera.Drop(2));
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Connected); }, 10s));
  EXPECT_EQ(o.delays, (std::vector<int>{1, 2}));
  // The next drop waits 1 s again, not 4.
  ASSERT_TRUE(camera.Drop(1));
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Connected); }, 10s));
  EXPECT_EQ(o.delays, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(o.reasons, std::vector<EndReason>(3, EndReason::HttpStatus));
  EXPECT_EQ(o.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected,
                                        SessionStatus::Connected, SessionStatus::Disconnected,
                                        SessionStatus::Connected}));
}

// An owner that wants no picture (the recorder) learns of the camera's return from its frames
// alone: Connected again, the outage over, the delays started again. The grey pictures for motion
// are made exactly while it wishes for them, a wish it may change on a running connection.
TEST(CameraSession, WithoutPicturesTheCameraIsBackWithItsFirstFrame) {
  testsupport::Simulator camera({"--size", "320x240", "--fps", "20"});
  Owner o;
  o.session.Wish().noPicture = true;
  int frames = 0;
  // Only the encoded frames are counted. With noPicture set, no decoded picture reaches the owner.
  o.onEncodedFrame = [&](const EncodedFrame&) { ++frames; };
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(camera.Url(), error)) << error;
  ASSERT_TRUE(o.RunUntil([&] { return frames >= 5; }));
  // No grey pictures are made while grey is not wished.
  EXPECT_EQ(o.session.Stats().greyPictures, 0u);
  o.session.Wish().grey = true;
  ASSERT_TRUE(o.RunUntil([&] { return o.session.Stats().greyPictures >= 5; }));
  for (int drop = 0; drop < 2; ++drop) {
    SCOPED_TRACE(drop);
    ASSERT_TRUE(camera.Drop(2));
    ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
    ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Connected); }, 10s));
    EXPECT_TRUE(o.session.IsConnected());
    EXPECT_EQ(o.session.CurrentOutage().state, OutageState::None);
  }
  // Each return resets the attempts, so both drops give 1 then 2.
  EXPECT_EQ(o.delays, (std::vector<int>{1, 2, 1, 2}));
  // The frame in flight when the wish changes may still bring one.
  o.session.Wish().grey = false;
  // Two more frames are waited for first, so any grey picture from the frame in flight is already
  // counted before the baseline is taken.
  const int now = frames;
  ASSERT_TRUE(o.RunUntil([&] { return frames >= now + 2; }));
  const std::uint64_t grey = o.session.Stats().greyPictures;
  ASSERT_TRUE(o.RunUntil([&] { return frames >= now + 12; }));
  // Ten further frames must add no grey picture.
  EXPECT_EQ(o.session.Stats().greyPictures, grey);
  // Neither pictures nor framesDecoded ever rose, even while grey pictures were made.
  EXPECT_EQ(o.pictures, 0);
  EXPECT_EQ(o.session.Stats().framesDecoded, 0u);
}

// Owner(false) is the owner without reconnection. A drop must end the capture as well as the
// connection, and no new connection may follow.
TEST(CameraSession, WithoutReconnectionADropEndsTheConnectionAndTheCapture) {
  testsupport::Simulator camera({"--size", "160x120", "--fps", "20"});
  testsupport::TempDir dir;
  Owner o(false);
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(camera.Url(), error)) << error;
  ASSERT_TRUE(o.RunUntil([&] { return o.session.CanCapture(); }));
  ASSERT_TRUE(o.StartMjpgCapture(dir.Path(), 8));
  ASSERT_TRUE(camera.Drop(5));
  ASSERT_TRUE(o.RunUntil([&] { return o.Told(SessionStatus::Disconnected); }));
  const long connections = camera.Counter("connections");
  // 2500 ms covers the 1 s try and the 2 s one after it that reconnection would have made. The
  // connection count must not grow, and the outage state stays None.
  o.RunFor(2500ms);
  EXPECT_EQ(camera.Counter("connections"), connections);
  EXPECT_FALSE(o.session.IsCapturing());
  EXPECT_EQ(ActiveCaptureCount(), 0);
  EXPECT_EQ(o.session.CurrentOutage().state, OutageState::None);
  EXPECT_EQ(o.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::CaptureStarted,
                                        SessionStatus::Disconnected}));
}

}  // namespace
}  // namespace vistrelon
