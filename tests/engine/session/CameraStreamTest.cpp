/*
 * Drive a CameraStream on a test-owned EventLoop against the camera simulator, a loopback httplib
 * server built by the test, or a real ffmpeg camera. Each test builds a Viewer, whose constructor
 * hands the loop, itself as listener and the stream limits to the stream. It then calls Reconnect
 * and runs the loop until a condition holds. Last, it checks what the Viewer recorded, the
 * stream's Stats counters and LastEnd. Every started connection is expected to report Connected at
 * once and Disconnected when it ends, whatever ended it.
 */
#include "engine/session/CameraStream.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/codec/JpegCodec.h"
#include "engine/thread/EventLoop.h"
#include "net/HttpFunctions.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using namespace std::chrono_literals;

// A camera connection owned by this thread, recording what reaches its owner.
struct Viewer : CameraStream::Listener {
  // The loop is declared before stream, so it exists when the stream is constructed with it.
  explicit Viewer(StreamLimits limits = {})
      : loop(std::make_shared<EventLoop>()), stream(loop, this, SourceOptions{limits}) {}
  // Every frame adds its codec and size to encoded, including frames with no picture because
  // nothing wished one decoded. Only decoded pictures raise frames and set the size fields. An
  // empty pixel buffer is recorded as -1.
  void OnFrame(const EncodedFrame& frame, Image* picture) override {
    encoded.push_back(frame.codec + " " + std::to_string(frame.size));
    if (!picture) return;
    frames++;
    width = picture->width;
    height = picture->height;
    firstPixels.push_back(picture->pixels.empty() ? -1 : picture->pixels[0]);
    // After the swap, the caller's image holds whatever was shown before.
    std::swap(shown, *picture);  // take the pixels as a window would
  }
  void OnStatus(SessionStatus status) override { statuses.push_back(status); }
  void ClearPicture() override { cleared++; }
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    return loop->RunUntil(done, limit);
  }
  void RunFor(std::chrono::milliseconds duration) { loop->RunFor(duration); }
  // Ended is true only while the last status is Disconnected; a later Connected makes it false
  // again.
  bool Ended() const { return !statuses.empty() && statuses.back() == SessionStatus::Disconnected; }

  std::shared_ptr<EventLoop> loop;
  CameraStream stream;
  Image shown;
  int frames = 0;
  int width = 0;
  int height = 0;
  std::vector<int> firstPixels;
  std::vector<SessionStatus> statuses;
  std::vector<std::string> encoded;  // codec and size of every frame handed over
  int cleared = 0;                   // the times Reconnect emptied the picture
};

// A loopback HTTP server of the test's own for answers the simulator does not give.
class Peer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // The ".*" route catches every GET and counts it before the handler answers. The server binds a
  // free loopback port, then listens on its own thread, so the port is known before the
  // constructor returns.
  explicit Peer(Handler handler) {
    server_.Get(".*", [this, handler](const httplib::Request& q, httplib::Response& r) {
      requests_++;
      handler(q, r);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stopping_ is set before stop() so a handler still running can see it through Stopping(). join
  // waits for the listen thread to return.
  ~Peer() {
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  // The path is always /cam; the handler ignores it.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cam"; }
  int Requests() const { return requests_; }
  bool Stopping() const { return stopping_; }

 private:
  httplib::Server server_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  int port_ = 0;
  std::thread thread_;
};

// Encodes a freshly allocated 64 x 48 image at quality 80 and returns the bytes as a string.
std::string SmallJpeg() {
  Image image;
  image.Allocate(64, 48);
  std::vector<std::uint8_t> jpeg;
  std::string error;
  EncodeJpeg(image, 80, jpeg, error);
  return std::string(jpeg.begin(), jpeg.end());
}

// For /video.mjpg one request carries the whole stream. For /image.jpg the same request is sent
// again for each picture, hence at least 5 requests for 5 frames.
TEST(CameraStream, ReadsAMultipartStreamAndAnImagePerRequest) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "25"});
  for (const char* path : {"/video.mjpg", "/image.jpg"}) {
    Viewer v;
    std::string error;
    ASSERT_TRUE(v.stream.Reconnect(sim.Url(path), error)) << error;
    ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 5; })) << path;
    EXPECT_TRUE(v.stream.IsConnected());
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 240);
    EXPECT_EQ(v.shown.width, 320);
    EXPECT_EQ(v.statuses, std::vector<SessionStatus>{SessionStatus::Connected});
    if (std::string(path) == "/image.jpg")
      EXPECT_GE(v.stream.Stats().requestsSent.load(), 5u) << "the same request is sent again";
    else
      EXPECT_EQ(v.stream.Stats().requestsSent.load(), 1u);
    ASSERT_TRUE(v.stream.Disconnect(error)) << error;
    EXPECT_FALSE(v.stream.IsConnected());
    EXPECT_EQ(v.statuses,
              (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected}));
    EXPECT_EQ(v.shown.width, 320) << "the last picture stays after a disconnect";
  }
}

// No login, a wrong digest password, 404 and 500 all give Connected then Disconnected, no frame,
// and no reader left behind.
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
    ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); })) << c.options[0];
    EXPECT_EQ(v.statuses,
              (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected}))
        << c.options[0];
    EXPECT_EQ(v.frames, 0);
    EXPECT_FALSE(v.stream.IsConnected());
    EXPECT_FALSE(v.stream.HasReader()) << "the ended connection tidies itself up";
  }
}

// The password's reserved characters must survive BuildURL for both schemes. The wait also stops
// on Ended, so a refused login fails at the frame check instead of waiting out the limit.
TEST(CameraStream, DigestAndBasicLoginWithReservedCharacters) {
  for (const char* scheme : {"digest", "basic"}) {
    const std::string password = "p@ss:w/rd?#%";
    testsupport::Simulator sim({"--auth", scheme, "--user", "viewer", "--password", password});
    std::string url, error;
    ASSERT_TRUE(BuildURL("127.0.0.1", std::to_string(sim.Port()), "viewer", password, "/video.mjpg",
                         "", url));
    Viewer v;
    ASSERT_TRUE(v.stream.Reconnect(url, error)) << error;
    EXPECT_TRUE(v.RunUntil([&] { return v.frames >= 2 || v.Ended(); })) << scheme;
    EXPECT_GE(v.frames, 2) << scheme;
  }
}

// The ReservedPort holds a port with nothing listening on it.
TEST(CameraStream, UnreachableHostConnectsThenDisconnects) {
  Viewer v;
  std::string error;
  const testsupport::ReservedPort nobody;
  ASSERT_TRUE(v.stream.Reconnect(nobody.Url("/video.mjpg"), error))
      << "nothing is sent before the reader runs";
  ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }));
  EXPECT_EQ(v.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected}));
}

// The error text nests the prefix of every layer the failure passed through. No status is
// reported, since no connection began.
TEST(CameraStream, UrlThatCannotBeSplitNestsTheTexts) {
  Viewer v;
  std::string error;
  EXPECT_FALSE(v.stream.Reconnect("camera without scheme", error));
  EXPECT_EQ(error,
            "Reconnect exception: Connect exception: ConnectToURL exception: The constituent "
            "parts of the specified URL could not be determined.");
  EXPECT_TRUE(v.statuses.empty());
}

// The limit is 64 KiB. The bytes received must reach it but stay below 65 KiB, so the connection
// ends with the block that crosses it.
TEST(CameraStream, GarbageEndsTheConnectionAtTheLimit) {
  testsupport::Simulator sim({"--garbage"});
  StreamLimits limits;
  limits.maxFrameBytes = 64 * 1024;
  Viewer v(limits);
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }));
  EXPECT_EQ(v.frames, 0);
  EXPECT_GE(v.stream.Stats().bytesReceived.load(), 64u * 1024);
  EXPECT_LT(v.stream.Stats().bytesReceived.load(), 64u * 1024 + 1024)
      << "the connection ends at the block that reaches the limit";
}

// Exactly 5 frames with full-size pictures. Equal received and decoded counts show no embedded
// thumbnail was taken as a frame of its own.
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

// /pair.jpg sends two images in one block. Even indices must be dark and odd ones bright, so both
// arrive, in order.
TEST(CameraStream, TwoImagesInOneBlockArriveInOrder) {
  testsupport::Simulator sim;
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url("/pair.jpg"), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 6; }));
  for (int i = 0; i + 1 < 6; i += 2) {
    EXPECT_LT(v.firstPixels[i], 20) << "black first";
    EXPECT_GT(v.firstPixels[i + 1], 235) << "then white";
  }
}

// With a 300 ms silence limit, a stalled camera must end the connection well within the 10 s wait.
TEST(CameraStream, SilentCameraEndsAfterTheSilenceLimit) {
  testsupport::Simulator sim({"--stall"});
  StreamLimits limits;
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
  // The pause lets the reader block inside its read before the disconnect.
  std::this_thread::sleep_for(200ms);
  // Success means the reader finished within its terminate time-out instead of being given up.
  ASSERT_TRUE(v.stream.Disconnect(error)) << error;
  EXPECT_FALSE(v.stream.HasReader());
  EXPECT_EQ(v.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected}));
}

TEST(CameraStream, ReconnectStartsAFreshConnectionAndDropsTheOldOnesHandOvers) {
  testsupport::Simulator sim({"--fps", "30", "--size", "160x120"});
  Viewer v;
  std::string error;
  // A reference, so it reads the Viewer's live count.
  const int& cleared = v.cleared;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 3; }));
  ASSERT_TRUE(v.stream.Reconnect(sim.Url("/image.jpg"), error)) << error;
  // The second Reconnect leaves cleared at 2.
  EXPECT_EQ(cleared, 2);
  const int before = v.frames;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= before + 3; }));
  EXPECT_TRUE(v.stream.IsConnected());
  // The old connection reports its Disconnected once before the new one's Connected. The URL is
  // now the new one.
  EXPECT_EQ(v.statuses,
            (std::vector<SessionStatus>{SessionStatus::Connected, SessionStatus::Disconnected,
                                        SessionStatus::Connected}));
  EXPECT_EQ(v.stream.URL(), sim.Url("/image.jpg"));
}

TEST(CameraStream, ReadsARealFfmpegCamera) {
  // The test is skipped when ffmpeg is not installed.
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("ffmpeg"), "ffmpeg is not installed");
  testsupport::FfmpegCamera ffmpeg("320x240", 10);
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(ffmpeg.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 5 || v.Ended(); }, 30s));
  EXPECT_GE(v.frames, 5);
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
}

// Who ended the connection, and how: only the reason says whether trying again can help.
TEST(CameraStream, TheEndOfAConnectionSaysWhoEndedIt) {
  // 16u << 20 is 16 MiB and 64u << 10 is 64 KiB. The status is 0 when nothing listens, and 200 for
  // silence and garbage, whose answer itself succeeded. A 403 counts as AuthFailed just like a
  // 401.
  struct Case {
    std::vector<std::string> options;  // of the simulator; empty: nothing listens
    std::chrono::milliseconds silence;
    std::size_t maxFrameBytes;
    EndReason reason;
    int status;
  } cases[] = {
      {{"--auth", "basic"}, 30s, 16u << 20, EndReason::AuthFailed, 401},
      {{"--status", "403"}, 30s, 16u << 20, EndReason::AuthFailed, 403},
      {{"--status", "404"}, 30s, 16u << 20, EndReason::HttpStatus, 404},
      {{"--status", "503"}, 30s, 16u << 20, EndReason::HttpStatus, 503},
      {{}, 30s, 16u << 20, EndReason::NetworkError, 0},
      {{"--stall"}, 300ms, 16u << 20, EndReason::Silence, 200},
      {{"--garbage"}, 30s, 64u << 10, EndReason::FrameLimit, 200},
  };
  for (const auto& c : cases) {
    std::unique_ptr<testsupport::Simulator> sim;
    const testsupport::ReservedPort nobody;
    std::string url = nobody.Url("/x");
    if (!c.options.empty()) {
      sim = std::make_unique<testsupport::Simulator>(c.options);
      url = sim->Url();
    }
    StreamLimits limits;
    limits.silence = c.silence;
    limits.maxFrameBytes = c.maxFrameBytes;
    Viewer v(limits);
    std::string error;
    ASSERT_TRUE(v.stream.Reconnect(url, error)) << error;
    // Right after Reconnect no end has been recorded yet.
    EXPECT_EQ(v.stream.LastEnd().reason, EndReason::None);
    ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }));
    EXPECT_EQ(v.stream.LastEnd().reason, c.reason) << url << " " << v.stream.LastEnd().detail;
    EXPECT_EQ(v.stream.LastEnd().statusCode, c.status) << url;
  }
  // The user's end.
  testsupport::Simulator sim;
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 1; }));
  ASSERT_TRUE(v.stream.Disconnect(error)) << error;
  // A Disconnect by the user is recorded as Requested.
  EXPECT_EQ(v.stream.LastEnd().reason, EndReason::Requested);
}

// A JPEG declaring more pixels than the limit ends the connection, as a camera of any other
// protocol does, whether its pictures are decoded or only kept as the camera sent them.
TEST(CameraStream, APictureAboveThePixelLimitEndsTheConnection) {
  // The peer answers every request with the same 64 x 48 JPEG.
  const std::string jpeg = SmallJpeg();  // 64 x 48
  Peer peer(
      [&](const httplib::Request&, httplib::Response& r) { r.set_content(jpeg, "image/jpeg"); });
  for (bool noPicture : {false, true}) {
    StreamLimits limits;
    // The limit is 3071 pixels, one below the picture's 3072. The connection ends with FrameLimit
    // and an exact detail text, and no frame is handed over, whether the picture is decoded or
    // not.
    limits.maxPicturePixels = 64 * 48 - 1;
    Viewer v(limits);
    v.stream.Wish().noPicture = noPicture;
    std::string error;
    ASSERT_TRUE(v.stream.Reconnect(peer.Url(), error)) << error;
    ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }));
    EXPECT_EQ(v.stream.LastEnd().reason, EndReason::FrameLimit) << v.stream.LastEnd().detail;
    EXPECT_EQ(v.stream.LastEnd().detail,
              "picture too large: 64\xC3\x97"
              "48");
    EXPECT_TRUE(v.encoded.empty()) << "no frame is handed over";
  }
  // A limit of exactly 3072 lets the same picture through.
  StreamLimits limits;
  limits.maxPicturePixels = 64 * 48;
  Viewer v(limits);
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(peer.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 2; }));
  EXPECT_EQ(v.width, 64);
}

TEST(CameraStream, EveryFrameComesAsTheCameraSentItAndDecodedWhenWished) {
  testsupport::Simulator sim({"--size", "160x120", "--fps", "20"});
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 2; }));
  ASSERT_FALSE(v.encoded.empty());
  // The first frame handed over is an MJPG one; its size, read after the five-character prefix,
  // must be over 100 bytes.
  EXPECT_EQ(v.encoded[0].rfind("MJPG ", 0), 0u);
  EXPECT_GT(std::atoi(v.encoded[0].c_str() + 5), 100);
  // Nothing wants a picture: the frames still come, undecoded.
  v.stream.Wish().noPicture = true;
  // The 100 ms run lets a picture already being decoded arrive before the counts are taken.
  v.RunFor(100ms);
  const int decoded = v.frames;
  const std::size_t handed = v.encoded.size();
  v.RunUntil([&] { return v.encoded.size() >= handed + 4; });
  EXPECT_GE(v.encoded.size(), handed + 4);
  EXPECT_EQ(v.frames, decoded);
}

// An answer that ends without a complete picture is not asked again at once, and answers
// that never hold one end the connection after the silence limit.
TEST(CameraStream, AnswersWithoutAPictureAreNotAskedAgainAtOnce) {
  const std::string jpeg = SmallJpeg();
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"an empty body", ""},
      {"a picture cut short", jpeg.substr(0, jpeg.size() / 2)},
      {"a web page", "<html><body>Login</body></html>"},
  };
  for (const auto& c : cases) {
    Peer peer([&](const httplib::Request&, httplib::Response& r) {
      r.set_content(c.body, "image/jpeg");
    });
    StreamLimits limits;
    // The body is served as image/jpeg each time; the silence limit is 3000 ms.
    limits.silence = 3000ms;
    Viewer v(limits);
    std::string error;
    ASSERT_TRUE(v.stream.Reconnect(peer.Url(), error)) << error;
    // Three requests come within the first pauses (100 and 200 ms), far inside the silence
    // limit, however slowly a loaded machine runs them.
    ASSERT_TRUE(v.RunUntil([&] { return peer.Requests() >= 3; }, 10s)) << c.what;
    EXPECT_FALSE(v.Ended()) << c.what;
    ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }, 10s)) << c.what;
    // 100, 200, 400, 800 and 1600 ms apart: at most five requests before the silence limit of
    // three seconds, not thousands, each one after the first asked after its pause.
    EXPECT_LE(peer.Requests(), 8) << c.what;
    EXPECT_GE(peer.Requests(), 3) << c.what;
    EXPECT_GE(v.stream.Stats().pauses.load() + 1, static_cast<std::uint64_t>(peer.Requests()))
        << c.what;
    EXPECT_EQ(v.stream.LastEnd().reason, EndReason::BadStream) << c.what;
    EXPECT_EQ(v.frames, 0);
  }
  // After a picture the next request goes out at once: no pause at all between requests. (The
  // time between them says nothing on a loaded machine, where a round trip alone may take
  // longer than the shortest pause.)
  Peer pictures(
      [&](const httplib::Request&, httplib::Response& r) { r.set_content(jpeg, "image/jpeg"); });
  // Default limits. After each picture, the next request is sent without any pause.
  Viewer v;
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(pictures.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.frames >= 30; }, 60s)) << v.frames;
  EXPECT_GE(pictures.Requests(), 30);
  EXPECT_EQ(v.stream.Stats().pauses.load(), 0u);
}

TEST(CameraStream, BytesWithoutAPictureCountAsSilence) {
  // One byte every 100 ms, never a picture: data keeps coming, a picture never does.
  Peer trickle([](const httplib::Request&, httplib::Response& r) {
    // Each call sleeps 100 ms and writes one byte, so the answer never ends and never holds a
    // picture.
    r.set_chunked_content_provider("image/jpeg", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(100ms);
      return sink.write("x", 1);
    });
  });
  StreamLimits limits;
  limits.silence = 1000ms;
  Viewer v(limits);
  std::string error;
  ASSERT_TRUE(v.stream.Reconnect(trickle.Url(), error)) << error;
  ASSERT_TRUE(v.RunUntil([&] { return v.Ended(); }, 5s));
  // With a 1000 ms silence limit, the end is Silence even though more than 3 bytes were received.
  EXPECT_EQ(v.stream.LastEnd().reason, EndReason::Silence);
  EXPECT_GT(v.stream.Stats().bytesReceived.load(), 3u);
}

}  // namespace
}  // namespace vistrelon
