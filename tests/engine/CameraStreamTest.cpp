/*
 * Runs a CameraStream against a local camera simulator, an unused port, a real ffmpeg server and
 * URLs that cannot be used, and checks what reaches the stream's owner. Each test builds a Viewer,
 * whose EventLoop is handed to the stream, calls Reconnect, then spins that loop with RunUntil
 * until enough frames or a final CS_DISCONNECTED have arrived. In these tests, results leave the
 * stream through the onFrame and onStatus handlers, so status order, frame sizes and first pixels
 * are read from what those handlers recorded. Stats counters are read with load() and compared
 * with what was requested or received.
 */
#include "engine/CameraStream.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/EventLoop.h"
#include "net/HttpFunctions.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using namespace std::chrono_literals;

// A camera connection owned by this thread, recording what reaches its owner.
struct Viewer {
  // loop is declared before stream, so it is built first and the stream gets a live loop; swapping
  // the two fields would hand the stream a loop not yet constructed.
  explicit Viewer(StreamLimits limits = {})
      : loop(std::make_shared<EventLoop>()), stream(loop, limits) {
    // The handlers capture this, so a Viewer must stay where it was built; a copy would still
    // report into the original.
    stream.onFrame = [this](Image& image) {
      frames++;
      width = image.width;
      height = image.height;
      // -1 stands for a frame without pixels, keeping one entry per frame so firstPixels[i]
      // belongs to the i-th frame.
      firstPixels.push_back(image.pixels.empty() ? -1 : image.pixels[0]);
      // After the swap the caller's image holds whatever shown held before, while shown keeps the
      // newest picture.
      std::swap(shown, image);  // take the pixels as a window would
    };
    stream.onStatus = [this](int code) { statuses.push_back(code); };
  }
  // False means the time limit passed before done returned true; callers wrap it in ASSERT so a
  // stalled stream fails instead of hanging.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return loop->RunUntil(done, limit);
  }
  // Only the last status counts, so a CS_CONNECTED from a later Reconnect makes Ended false again.
  bool Ended() const { return !statuses.empty() && statuses.back() == CS_DISCONNECTED; }

  std::shared_ptr<EventLoop> loop;
  CameraStream stream;
  Image shown;
  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<int> firstPixels;
  std::vector<int> statuses;
};

TEST(CameraStream, ReadsAMultipartStreamAndAnImagePerRequest) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "25"});
  // The multipart path is read from one answer, the single-image path by asking again for each
  // picture; both must give frames of the simulator's size.
  for (const char* path : {"/video.mjpg", "/image.jpg"}) {
    Viewer v;
    std::string error;
    ASSERT_TRUE(v.stream.Reconnect(sim.Url(path), error)) << error;
    ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 5; })) << path;
    EXPECT_TRUE(v.stream.IsConnected());
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    EXPECT_EQ(v.shown.width, 320);
    // One CS_CONNECTED and nothing else: repeating the image request is not a reconnect and
    // reports no status.
    EXPECT_EQ(v.statuses, std::vector<int>{CS_CONNECTED});
    if (std::string(path) == "/image.jpg")
      EXPECT_GE(v.stream.Stats().requestsSent.load(), 5u) << "the same request is sent again";
    else
      EXPECT_EQ(v.stream.Stats().requestsSent.load(), 1u);
    // The statuses are checked right after Disconnect without running the loop, so CS_DISCONNECTED
    // must be delivered before Disconnect returns.
    ASSERT_TRUE(v.stream.Disconnect(error)) << error;
    EXPECT_FALSE(v.stream.IsConnected());
    EXPECT_EQ(v.statuses, (std::vector<int>{CS_CONNECTED, CS_DISCONNECTED}));
    EXPECT_EQ(v.shown.width, 320) << "the last picture stays after a disconnect";
  }
}

// Each failing answer, no login, a wrong digest password, 404 or 500, still lets Reconnect succeed
// and ends in exactly CS_CONNECTED then CS_DISCONNECTED, with no frame.
TEST(CameraStream, FailedAnswersConnectThenDisconnectShowingNothing) {
  struct Case {
    std::vector<std::string> options;
    std::string user, password;
  } cases[] = {
      {{"--auth", "basic"}, "", ""},
      {{"--auth", "digest", "--password", "right"}, "admin", "wrong"},
      {{"--status", "404"}, "", ""},
      {{"--status", "500"}, "", ""},
  };
  for (const auto& c : cases) {
    testsupport::Simulator sim(c.options);
    std::string url, error;
    ASSERT_TRUE(BuildURL("127.0.0.1", std::to_string(sim.Port()), c.user, c.password, "/video.mjpg",
                         "", url));
    Viewer v;
    ASSERT_TRUE(v.stream.Reconnect(url, error)) << error;
    // options[0] names the case in the failure output.
    ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); })) << c.options[0];
    EXPECT_EQ(v.statuses, (std::vector<int>{CS_CONNECTED, CS_DISCONNECTED})) << c.options[0];
    EXPECT_EQ(v.frames, 0);
    EXPECT_FALSE(v.stream.IsConnected());
    EXPECT_FALSE(v.stream.HasReader()) << "the ended connection tidies itself up";
  }
}

// The password holds characters with a meaning in URLs; BuildURL must escape them and the login
// must use the unescaped text, or host, path or password would be split at the wrong place.
TEST(CameraStream, DigestAndBasicLoginWithReservedCharacters) {
  for (const char* scheme : {"digest", "basic"}) {
    const std::string password = "p@ss:w/rd?#%";
    testsupport::Simulator sim({"--auth", scheme, "--user", "viewer", "--password", password});
    std::string url, error;
    ASSERT_TRUE(BuildURL("127.0.0.1", std::to_string(sim.Port()), "viewer", password, "/video.mjpg",
                         "", url));
    Viewer v;
    ASSERT_TRUE(v.stream.Reconnect(url, error)) << error;
    // Ended is also a stop condition, so a refused login ends the wait at once and fails on the
    // frame count below instead of by time-out.
    EXPECT_TRUE(v.RunUntil([&] { return v.frames >= 2 || v.Ended(); })) << scheme;
    EXPECT_GE(v.frames, 2) << scheme;
  }
}

TEST(CameraStream, UnreachableHostConnectsThenDisconnects) {
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(
      "http://127.0.0.1:" + std::to_string(testsupport::UnusedPort()) + "/video.mjpg", error))
      << "nothing is sent before the reader runs";
  ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }));
  EXPECT_EQ(v.statuses, (std::vector<int>{CS_CONNECTED, CS_DISCONNECTED}));
}

// A URL without scheme fails inside Reconnect itself; each level prefixes its own name, nesting
// the three texts, and no status is reported because no connection started.
TEST(CameraStream, UrlThatCannotBeSplitNestsTheTexts) {
  Viewer v;
  std::string error;
  EXPECT_FALSE(v.stream.Reconnect("camera without scheme", error));
  EXPECT_EQ(error,
            "Reconnect exception: Connect exception: ConnectToURL exception: The constituent "
            "parts of the specified URL could not be determined.");
  EXPECT_TRUE(v.statuses.empty());
}

TEST(CameraStream, GarbageEndsTheConnectionAtTheLimit) {
  testsupport::Simulator sim({"--garbage"});
  StreamLimits limits;
  // 64 KiB limit; the simulator sends bytes that never form an image.
  limits.maxFrameBytes = 64 * 1024;
  Viewer v(limits);
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }));
  EXPECT_EQ(v.frames, 0);
  // With the limit at 65536, bytesReceived must land in [65536, 66560): at least the limit, and
  // less than 1024 bytes beyond it.
  EXPECT_GE(v.stream.Stats().bytesReceived.load(), 64u * 1024);
  EXPECT_LT(v.stream.Stats().bytesReceived.load(), 64u * 1024 + 1024)
      << "the connection ends at the block that reaches the limit";
}

// An EXIF thumbnail is a small JPEG inside the frame; a cut at its end would give a tiny picture,
// so width 320 and equal received and decoded counts show each frame was cut at its own end.
TEST(CameraStream, ExifThumbnailsAreCutWithTheirImage) {
  testsupport::Simulator sim({"--exif", "--size", "320x240"});
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 5 || v.Ended(); }));
  EXPECT_EQ(v.frames, 5);
  EXPECT_EQ(v.width, 320) << "the full image, not its thumbnail";
  EXPECT_EQ(v.stream.Stats().framesReceived.load(), v.stream.Stats().framesDecoded.load());
}

TEST(CameraStream, TwoImagesInOneBlockArriveInOrder) {
  testsupport::Simulator sim;
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url("/pair.jpg"), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 6; }));
  // i takes 0, 2 and 4, so frames 0, 2 and 4 must start black and 1, 3 and 5 white: the two images
  // of one answer keep their order.
  for (int i = 0; i + 1 < 6; i += 2) {
    EXPECT_LT(v.firstPixels[i], 20) << "black first";
    EXPECT_GT(v.firstPixels[i + 1], 235) << "then white";
  }
}

TEST(CameraStream, SilentCameraEndsAfterTheSilenceLimit) {
  testsupport::Simulator sim({"--stall"});
  StreamLimits limits;
  // The stalling simulator sends nothing more, so only the 300 ms silence limit can end the
  // connection.
  limits.silence = 300ms;
  Viewer v(limits);
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }, 10s));
  EXPECT_EQ(v.frames, 0);
}

TEST(CameraStream, DisconnectWhileBlockedInAReadStopsTheReaderInTime) {
  testsupport::Simulator sim({"--stall"});
  Viewer v;  // 30 s silence limit: only the disconnect can end this read
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.stream.IsConnected(); }));
  // The pause gives the reader time to reach its blocking read.
  std::this_thread::sleep_for(200ms);
  // Success means the reader finished within its terminate time-out instead of being given up.
  ASSERT_TRUE(v.stream.Disconnect(error)) << error;
  EXPECT_FALSE(v.stream.HasReader());
  EXPECT_EQ(v.statuses, (std::vector<int>{CS_CONNECTED, CS_DISCONNECTED}));
}

TEST(CameraStream, ReconnectStartsAFreshConnectionAndDropsTheOldOnesHandOvers) {
  testsupport::Simulator sim({"--fps", "30", "--size", "160x120"});
  Viewer v;
  std::string error;
  int cleared = 0;
  // clearPicture is counted over both Reconnect calls, which together must call it twice; the
  // statuses then show the old connection's disconnect between the two connects.
  v.stream.clearPicture = [&] { cleared++; };
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 3; }));
  ASSERT_TRUE(v.stream.Reconnect(sim.Url("/image.jpg"), error)) << error;
  EXPECT_EQ(cleared, 2);
  const int before = v.frames;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= before + 3; }));
  EXPECT_TRUE(v.stream.IsConnected());
  EXPECT_EQ(v.statuses, (std::vector<int>{CS_CONNECTED, CS_DISCONNECTED, CS_CONNECTED}));
  // URLPath reports the path of the newer URL.
  EXPECT_EQ(v.stream.URLPath(), "/image.jpg");
}

TEST(CameraStream, ReadsARealFfmpegCamera) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const int port = testsupport::UnusedPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/video.mjpg";
  testsupport::ChildProcess ffmpeg({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                    "testsrc2=size=320x240:rate=10", "-c:v", "mjpeg", "-f",
                                    "mpjpeg", "-listen", "1", url});
  Viewer v;
  std::string error;
  // ffmpeg listens after a moment: a refused first try ends in a disconnect; try again.
  for (int attempt = 0; attempt < 50 && v.frames == 0; ++attempt) {
    // Clearing the statuses makes Ended look only at this attempt's outcome.
    v.statuses.clear();
    ASSERT_TRUE(v.stream.Reconnect(url, error)) << error;
    v.RunUntil([&] { return v.frames > 0 || v.Ended(); }, 5s);
    if (v.frames == 0) std::this_thread::sleep_for(100ms);
  }
  // After the first frame, waits on until five have arrived in all.
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 5 || v.Ended(); }));
  EXPECT_GE(v.frames, 5);
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
}

}  // namespace
}  // namespace vistrelon
