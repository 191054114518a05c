// The RTSP source against the RTSP test camera (GStreamer's RTSP server) and against peers
// that misbehave on loopback sockets.
#include "engine/source/RtspFrameSource.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/codec/AnnexB.h"
#include "engine/picture/PlaneHalving.h"
#include "engine/session/CameraStream.h"
#include "engine/source/RtspSettings.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

#define REQUIRE_RTSP_CAMERA() \
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build")

struct FrameRecord {
  std::string codec;
  bool key = false;
  bool parameterSets = false;
  std::size_t size = 0;
  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 0;
  std::int64_t timestampUs = -1;
  int pictureWidth = 0;  // 0: no picture came with the frame
  int pictureHeight = 0;
};

// Keeps what the source hands over; asks to stop after a number of frames.
class TestSink : public FrameSink {
 public:
  explicit TestSink(std::size_t stopAfter = 0) : stopAfter_(stopAfter) {}

  void Frame(const EncodedFrame& frame, Image* picture) override {
    FrameRecord r;
    r.codec = frame.codec;
    r.key = frame.keyFrame;
    r.size = frame.size;
    if (frame.codec == "H264" || frame.codec == "HEVC")
      r.parameterSets = ScanAnnexB(frame.data, frame.size, frame.codec == "HEVC").parameterSets;
    r.width = frame.width;
    r.height = frame.height;
    r.rateNum = frame.rateNum;
    r.rateDen = frame.rateDen;
    r.timestampUs = frame.timestampUs;
    if (picture) {
      r.pictureWidth = picture->width;
      r.pictureHeight = picture->height;
      if (firstPicture.Empty()) firstPicture = *picture;
      lastPicture = *picture;
    }
    std::lock_guard<std::mutex> hold(lock_);
    records.push_back(r);
    if (onFrame) onFrame(records.size());
    if (stopAfter_ > 0 && records.size() >= stopAfter_) stop = true;
  }
  bool StopRequested() const override { return stop.load(); }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return records.size();
  }

  std::vector<FrameRecord> records;
  Image firstPicture;
  Image lastPicture;
  std::function<void(std::size_t)> onFrame;
  std::atomic<bool> stop{false};

 private:
  std::size_t stopAfter_;
  std::mutex lock_;
};

StreamLimits Limits(std::chrono::milliseconds silence = 10s) {
  StreamLimits limits;
  limits.silence = silence;
  return limits;
}

struct Outcome {
  EndInfo end;
  std::chrono::milliseconds took{0};
};

Outcome RunPrepared(RtspFrameSource& source, FrameSink& sink) {
  const auto start = Clock::now();
  Outcome o;
  o.end = source.Run(sink);
  o.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return o;
}

Outcome RunCamera(const std::string& url, FrameSink& sink,
                  std::shared_ptr<const DecodeWish> wish = nullptr,
                  RtspTransport transport = RtspTransport::Tcp, StreamLimits limits = Limits()) {
  RtspFrameSource source(transport);
  std::string error;
  EXPECT_TRUE(source.Prepare(url, limits, std::move(wish), error)) << error;
  return RunPrepared(source, sink);
}

// The camera's colour bars, left to right, as high (1) or low (0) blue, green and red.
void ExpectColourBars(const Image& picture, const std::string& what) {
  ASSERT_FALSE(picture.Empty()) << what;
  static const int bars[7][3] = {{1, 1, 1}, {0, 1, 1}, {1, 1, 0}, {0, 1, 0},
                                 {1, 0, 1}, {0, 0, 1}, {1, 0, 0}};
  const int y = picture.height / 3;
  for (int bar = 0; bar < 7; ++bar) {
    const int x = (2 * bar + 1) * picture.width / 14;
    const std::uint8_t* px = picture.Row(y) + picture.BytesPerPixel() * x;
    for (int c = 0; c < 3; ++c) {
      if (bars[bar][c])
        EXPECT_GT(px[c], 140) << what << " bar " << bar << " channel " << c;
      else
        EXPECT_LT(px[c], 70) << what << " bar " << bar << " channel " << c;
    }
  }
}

// A loopback listener that takes connections (the kernel does) and then does what it is told
// with each: nothing, or send the given bytes.
class RawServer {
 public:
  explicit RawServer(std::string answer = {}) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (!answer_.empty()) thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : clients_) ::close(c);
    ::close(fd_);
  }
  int Port() const { return port_; }
  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/cam"; }

 private:
  void Serve() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      clients_.push_back(c);
      // Whatever the client sends, the answer is the same bytes, again and again.
      for (int i = 0; i < 200 && !done_; ++i) {
        if (::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL) < 0) break;
        ::usleep(10000);
      }
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::string answer_;
  std::atomic<bool> done_{false};
  std::vector<int> clients_;
  std::thread thread_;
};

// Everything written to standard error while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::FILE* f = std::fopen(file.c_str(), "w");
    ::dup2(::fileno(f), 2);
    std::fclose(f);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string file_;
  int saved_ = -1;
};

}  // namespace

// ---- Settings and addresses ----

TEST(RtspSettings, TransportFromText) {
  const struct {
    const char* text;
    RtspTransport transport;
  } cases[] = {{"tcp", RtspTransport::Tcp},   {"udp", RtspTransport::Udp},
               {" UDP ", RtspTransport::Udp}, {"Udp", RtspTransport::Udp},
               {"", RtspTransport::Tcp},      {"http", RtspTransport::Tcp},
               {"udp2", RtspTransport::Tcp}};
  for (const auto& c : cases)
    EXPECT_EQ(RtspTransportFromText(c.text), c.transport) << "'" << c.text << "'";
}

TEST(RtspFrameSource, PrepareRefusesAddressesItCannotSplit) {
  const char* bad[] = {"",
                       "rtsp://",
                       "rtsp:///cam",
                       "http://127.0.0.1/cam",
                       "rtsp://127.0.0.1:99999/cam",
                       "rtsp://127.0.0.1:0/cam",
                       "rtsp://127.0.0.1:/cam",
                       "rtsp://127.0.0.1:55a/cam",
                       "rtsp://user:pw@/cam",
                       "rtsp://127.0.0.1/c am",
                       "rtsp://[::1/cam"};
  for (const char* url : bad) {
    RtspFrameSource source;
    std::string error;
    EXPECT_FALSE(source.Prepare(url, Limits(), nullptr, error)) << url;
    EXPECT_EQ(error,
              "ConnectToURL exception: The constituent parts of the specified URL could not be "
              "determined.")
        << url;
  }
  const char* good[] = {"rtsp://127.0.0.1/cam", "RTSP://cam.local:8554/live?channel=1",
                        "rtsp://admin:p%3A%40%2F@10.0.0.1:554/", "rtsp://[::1]:554/x",
                        "rtsp://user@host"};
  for (const char* url : good) {
    RtspFrameSource source;
    std::string error;
    EXPECT_TRUE(source.Prepare(url, Limits(), nullptr, error)) << url << ": " << error;
  }
}

TEST(AnnexB, UnitsOfH264AndH265Frames) {
  // Start codes of three and four bytes; unit headers only.
  const std::vector<std::uint8_t> h264Key = {0,    0,    0, 1, 0x67, 0x42, 0,    0,   1,
                                             0x68, 0xCE, 0, 0, 1,    0x65, 0x88, 0x80};
  const std::vector<std::uint8_t> h264P = {0, 0, 0, 1, 0x41, 0x9A, 0x00};
  const std::vector<std::uint8_t> h264IdrOnly = {0, 0, 1, 0x65, 0x88};
  const std::vector<std::uint8_t> h265Key = {0,    0,    0,    1, 0x40, 0x01, 0xC, 0,    0,
                                             1,    0x42, 0x01, 1, 0,    0,    1,   0x44, 0x01,
                                             0xC1, 0,    0,    1, 0x26, 0x01, 0xAF};
  const std::vector<std::uint8_t> h265Cra = {0, 0, 1, 0x2A, 0x01, 0xAF};
  const std::vector<std::uint8_t> h265Trail = {0, 0, 1, 0x02, 0x01, 0xD0};
  const struct {
    const char* name;
    const std::vector<std::uint8_t>& data;
    bool hevc, randomAccess, parameterSets;
  } cases[] = {{"h264 IDR with SPS and PPS", h264Key, false, true, true},
               {"h264 P", h264P, false, false, false},
               {"h264 IDR alone", h264IdrOnly, false, true, false},
               {"h265 IDR with VPS, SPS, PPS", h265Key, true, true, true},
               {"h265 CRA", h265Cra, true, true, false},
               {"h265 trailing picture", h265Trail, true, false, false}};
  for (const auto& c : cases) {
    const AnnexBSummary s = ScanAnnexB(c.data.data(), c.data.size(), c.hevc);
    EXPECT_EQ(s.randomAccess, c.randomAccess) << c.name;
    EXPECT_EQ(s.parameterSets, c.parameterSets) << c.name;
    EXPECT_TRUE(IsAnnexB(c.data.data(), c.data.size())) << c.name;
  }
  const std::vector<std::uint8_t> sets = ParameterSetUnits(h264Key.data(), h264Key.size(), false);
  const std::vector<std::uint8_t> expected = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE};
  EXPECT_EQ(sets, expected);
  EXPECT_TRUE(ParameterSetUnits(h264IdrOnly.data(), h264IdrOnly.size(), false).empty());
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
  EXPECT_FALSE(IsAnnexB(jpeg, sizeof jpeg));
}

// ---- Against the RTSP test camera ----

TEST(RtspFrameSource, DecodesEveryCodecAtTheServedSize) {
  REQUIRE_RTSP_CAMERA();
  const struct {
    const char* codec;
    const char* size;
    const char* fourcc;
    int width, height;
    bool audio;
  } cases[] = {{"h264", "640x480", "H264", 640, 480, true},
               {"h265", "352x288", "HEVC", 352, 288, false},
               // Without the tone: once, on a loaded machine, this pairing gave one picture and
               // then none for 10 s (not reproduced in 150 runs since); the H.264 case shows
               // that a tone beside the video is ignored.
               {"mjpeg", "320x240", "MJPG", 320, 240, false}};
  for (const auto& c : cases) {
    std::vector<std::string> options = {"--codec", c.codec, "--size", c.size, "--rate", "10"};
    if (c.audio) options.push_back("--audio");
    testsupport::RtspCamera camera(options);
    TestSink sink(15);
    const Outcome o = RunCamera(camera.Url(), sink);
    EXPECT_EQ(o.end.reason, EndReason::Requested) << c.codec << ": " << o.end.detail;
    ASSERT_EQ(sink.records.size(), 15u) << c.codec;
    EXPECT_TRUE(sink.records.front().key) << c.codec;
    for (std::size_t i = 0; i < sink.records.size(); ++i) {
      const FrameRecord& r = sink.records[i];
      EXPECT_EQ(r.codec, c.fourcc);
      EXPECT_EQ(r.pictureWidth, c.width) << c.codec << " frame " << i;
      EXPECT_EQ(r.pictureHeight, c.height) << c.codec << " frame " << i;
      EXPECT_EQ(r.width, c.width);
      EXPECT_EQ(r.height, c.height);
      EXPECT_GT(r.size, 0u);
      if (i > 0) {
        EXPECT_GT(r.timestampUs, sink.records[i - 1].timestampUs) << c.codec;
      }
    }
    // A stream that has run a little knows its rate.
    const FrameRecord& last = sink.records.back();
    ASSERT_GT(last.rateDen, 0) << c.codec;
    EXPECT_EQ(last.rateNum / last.rateDen, 10) << c.codec;
    ExpectColourBars(sink.firstPicture, c.codec);
    ExpectColourBars(sink.lastPicture, c.codec);
  }
}

TEST(RtspFrameSource, UdpTransportWorksToo) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "320x240"});
  TestSink sink(10);
  const Outcome o = RunCamera(camera.Url(), sink, nullptr, RtspTransport::Udp);
  EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
  ASSERT_EQ(sink.records.size(), 10u);
  ExpectColourBars(sink.lastPicture, "udp");
}

TEST(RtspFrameSource, PicturesComeAtTheWishedSize) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "640x480"});
  const struct {
    const char* name;
    int width, height;
    bool fullSize, noPicture;
    int expectWidth, expectHeight;  // 0: no picture
  } cases[] = {
      {"tile 160x100", 160, 100, false, false, 160, 100},
      {"tall tile 100x200", 100, 200, false, false, 100, 200},
      {"wider than the camera", 800, 100, false, false, 640, 480},
      {"reduced by less than half", 500, 400, false, false, 500, 400},
      {"larger than the camera", 1280, 960, false, false, 640, 480},
      {"a capture needs full size", 160, 100, true, false, 640, 480},
      {"no wish", 0, 0, false, false, 640, 480},
      {"no picture wanted", 160, 100, false, true, 0, 0},
  };
  for (const auto& c : cases) {
    auto wish = std::make_shared<DecodeWish>();
    wish->width = c.width;
    wish->height = c.height;
    wish->fullSize = c.fullSize;
    wish->noPicture = c.noPicture;
    TestSink sink(6);
    const Outcome o = RunCamera(camera.Url(), sink, wish);
    EXPECT_EQ(o.end.reason, EndReason::Requested) << c.name << ": " << o.end.detail;
    ASSERT_EQ(sink.records.size(), 6u) << c.name;
    for (const FrameRecord& r : sink.records) {
      EXPECT_EQ(r.pictureWidth, c.expectWidth) << c.name;
      EXPECT_EQ(r.pictureHeight, c.expectHeight) << c.name;
      // The frame as sent keeps the camera's size whatever is decoded.
      EXPECT_EQ(r.width, 640) << c.name;
      EXPECT_EQ(r.height, 480) << c.name;
    }
    if (c.expectWidth > 0) {
      ExpectColourBars(sink.lastPicture, c.name);
      // Only shown: 32-bit with an opaque fourth byte; a capture's pictures: 24-bit.
      const bool shown = !c.fullSize;
      EXPECT_EQ(sink.lastPicture.format, shown ? PixelFormat::kBgrx32 : PixelFormat::kBgr24);
      if (shown) {
        EXPECT_EQ(sink.lastPicture.Row(sink.lastPicture.height / 2)[3], 255) << c.name;
      }
    }
  }
}

TEST(RtspFrameSource, WishChangesWhileRunning) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "320x240", "--rate", "10", "--key-interval", "5"});
  auto wish = std::make_shared<DecodeWish>();
  wish->noPicture = true;
  TestSink sink(30);
  sink.onFrame = [&](std::size_t n) {
    if (n == 8) wish->noPicture = false;
    if (n == 20) wish->width = 80, wish->height = 60;
  };
  const Outcome o = RunCamera(camera.Url(), sink, wish);
  EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
  ASSERT_EQ(sink.records.size(), 30u);
  std::size_t firstPicture = 0;
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(sink.records[i].pictureWidth, 0) << i;
  for (std::size_t i = 8; i < 30 && !firstPicture; ++i)
    if (sink.records[i].pictureWidth) firstPicture = i;
  // Decoding starts again at a key frame, never in the middle of a group of pictures.
  ASSERT_GT(firstPicture, 0u);
  EXPECT_TRUE(sink.records[firstPicture].key);
  for (std::size_t i = firstPicture; i < 20; ++i) EXPECT_EQ(sink.records[i].pictureWidth, 320);
  for (std::size_t i = 20; i < 30; ++i) EXPECT_EQ(sink.records[i].pictureWidth, 80);
}

TEST(RtspFrameSource, KeyFramesCarryTheirParameterSets) {
  REQUIRE_RTSP_CAMERA();
  // The camera sends SPS and PPS only in the session description.
  for (const char* codec : {"h264", "h265"}) {
    testsupport::RtspCamera camera(
        {"--codec", codec, "--size", "320x240", "--key-interval", "4", "--config-interval", "0"});
    TestSink sink(12);
    const Outcome o = RunCamera(camera.Url(), sink);
    EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
    int keys = 0;
    for (const FrameRecord& r : sink.records) {
      if (r.key) ++keys;
      EXPECT_EQ(r.parameterSets, r.key) << codec;
    }
    EXPECT_GE(keys, 3) << codec;
  }
}

TEST(RtspFrameSource, PictureSizeChangeMidStream) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera(
      {"--size", "640x480", "--switch-size", "320x240", "--switch-after", "1"});
  TestSink sink(40);
  const Outcome o = RunCamera(camera.Url(), sink);
  EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
  ASSERT_EQ(sink.records.size(), 40u);
  EXPECT_EQ(sink.records.front().pictureWidth, 640);
  EXPECT_EQ(sink.records.back().pictureWidth, 320);
  EXPECT_EQ(sink.records.back().pictureHeight, 240);
  EXPECT_EQ(sink.records.back().width, 320);
  // The first frame of the new size is a key frame with its own parameter sets.
  for (std::size_t i = 1; i < sink.records.size(); ++i) {
    if (sink.records[i].pictureWidth == 320 && sink.records[i - 1].pictureWidth == 640) {
      EXPECT_TRUE(sink.records[i].key);
      EXPECT_TRUE(sink.records[i].parameterSets);
    }
    EXPECT_NE(sink.records[i].pictureWidth, 0) << "frame " << i << " lost its picture";
  }
  ExpectColourBars(sink.lastPicture, "after the change");
}

// A camera whose parameter sets declare a picture above the limit, over frames of 64 x 64: the
// connection ends before the decoder (or a capture of the camera's own frames) sees a frame.
TEST(RtspFrameSource, APictureAboveThePixelLimitEndsTheConnection) {
  REQUIRE_RTSP_CAMERA();
  struct Case {
    const char* declared;
    std::uint64_t limit;
    bool noPicture;  // only the camera's own frames are wanted: nothing is decoded
    const char* detail;
  } cases[] = {
      {"16000x16000", StreamLimits{}.maxPicturePixels, false,
       "picture too large: 16000\xC3\x97"
       "16000"},
      {"8208x8208", 8192ull * 8192ull, false,
       "picture too large: 8208\xC3\x97"
       "8208"},
      {"8208x8208", 8192ull * 8192ull, true,
       "picture too large: 8208\xC3\x97"
       "8208"},
      {"1280x720", 1280 * 720 - 1, false,
       "picture too large: 1280\xC3\x97"
       "720"},
  };
  for (const Case& c : cases) {
    testsupport::RtspCamera camera({"--size", "64x64", "--declare-size", c.declared});
    auto wish = std::make_shared<DecodeWish>();
    wish->noPicture = c.noPicture;
    StreamLimits limits = Limits();
    limits.maxPicturePixels = c.limit;
    TestSink sink(5);
    const Outcome o = RunCamera(camera.Url(), sink, wish, RtspTransport::Tcp, limits);
    EXPECT_EQ(o.end.reason, EndReason::FrameLimit) << c.declared << ": " << o.end.detail;
    EXPECT_EQ(o.end.detail, c.detail);
    EXPECT_EQ(sink.records.size(), 0u) << c.declared << ": no frame is handed over";
  }
  // Within the limit the same camera plays; the size is the one the stream declares.
  testsupport::RtspCamera camera({"--size", "64x64", "--declare-size", "1280x720"});
  auto wish = std::make_shared<DecodeWish>();
  wish->noPicture = true;
  TestSink sink(5);
  const Outcome o = RunCamera(camera.Url(), sink, wish);
  EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
  ASSERT_EQ(sink.records.size(), 5u);
  EXPECT_EQ(sink.records.front().width, 1280);
  EXPECT_EQ(sink.records.front().height, 720);
}

TEST(RtspFrameSource, LoginWithThePasswordOfTheUrl) {
  REQUIRE_RTSP_CAMERA();
  const std::string password = "p:@/w%rd";
  const std::string encoded = "p%3A%40%2Fw%25rd";
  const struct {
    const char* auth;
    std::string credentials;
    EndReason reason;
    int status;
  } cases[] = {
      {"digest", "admin:" + encoded, EndReason::Requested, 0},
      {"digest", "admin:p%3A%40%2Fw%25rX", EndReason::AuthFailed, 401},
      {"digest", "", EndReason::AuthFailed, 401},
      {"basic", "admin:" + encoded, EndReason::Requested, 0},
      {"basic", "admin:wrong", EndReason::AuthFailed, 401},
  };
  for (const auto& c : cases) {
    testsupport::RtspCamera camera(
        {"--size", "160x120", "--auth", c.auth, "--user", "admin", "--password", password});
    TestSink sink(3);
    const Outcome o = RunCamera(camera.Url(c.credentials), sink);
    EXPECT_EQ(o.end.reason, c.reason) << c.auth << " " << c.credentials << ": " << o.end.detail;
    EXPECT_EQ(o.end.statusCode, c.status) << c.auth << " " << c.credentials;
    EXPECT_EQ(sink.records.size(), c.reason == EndReason::Requested ? 3u : 0u);
    EXPECT_EQ(o.end.detail.find("w%rd"), std::string::npos);
  }
}

TEST(RtspFrameSource, FfmpegLogNeverShowsThePassword) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  const std::string password = "Secret:@/42";
  // basic login sends the password as base64 in every request, which libavformat prints at
  // its debug level.
  for (const char* auth : {"basic", "digest"}) {
    testsupport::RtspCamera camera(
        {"--size", "160x120", "--auth", auth, "--user", "admin", "--password", password});
    std::string log;
    {
      RtspFrameSource source;
      std::string error;
      ASSERT_TRUE(source.Prepare(camera.Url("admin:Secret%3A%40%2F42"), Limits(), nullptr, error));
      const int level = av_log_get_level();
      av_log_set_level(AV_LOG_TRACE);
      StderrCapture capture(dir.Path() + auth + ".log");
      TestSink sink(3);
      const EndInfo end = source.Run(sink);
      av_log_set_level(level);
      log = capture.Stop();
      EXPECT_EQ(end.reason, EndReason::Requested) << end.detail;
    }
    // The log is there (so the check below can fail), without the password in any form.
    EXPECT_NE(log.find("RTSP/1.0"), std::string::npos) << auth;
    // Basic login puts the password into every request, which the log shows masked.
    if (std::string(auth) == "basic") {
      EXPECT_NE(log.find("Authorization: Basic *****"), std::string::npos) << log;
    }
    for (const std::string secret :
         {"Secret:@/42", "Secret%3A%40%2F42", "YWRtaW46U2VjcmV0OkAvNDI="})
      EXPECT_EQ(log.find(secret), std::string::npos) << auth << " shows " << secret;
  }
}

TEST(RtspFrameSource, UnknownPathEndsWithTheStatus) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "160x120"});
  TestSink sink;
  const Outcome o = RunCamera(camera.Url().substr(0, camera.Url().size() - 3) + "nothing", sink);
  EXPECT_EQ(o.end.reason, EndReason::HttpStatus) << o.end.detail;
  EXPECT_EQ(o.end.statusCode, 404);
}

TEST(RtspFrameSource, PausedCameraEndsWithinTheSilenceLimit) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "160x120", "--rate", "10"});
  RtspFrameSource source;
  std::string error;
  ASSERT_TRUE(source.Prepare(camera.Url(), Limits(1500ms), nullptr, error)) << error;
  TestSink sink;
  Clock::time_point stopped;
  sink.onFrame = [&](std::size_t n) {
    if (n == 5) {
      ::kill(camera.Pid(), SIGSTOP);
      stopped = Clock::now();
    }
  };
  const EndInfo end = source.Run(sink);
  const auto took = Clock::now() - stopped;
  ::kill(camera.Pid(), SIGCONT);
  EXPECT_EQ(end.reason, EndReason::Silence) << end.detail;
  EXPECT_EQ(end.detail, "no frame from the camera for 1.5 s");
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 8s);
  EXPECT_GE(sink.records.size(), 5u);
}

TEST(RtspFrameSource, CameraThatGoesAwayEndsAtOnce) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "160x120", "--rate", "10"});
  RtspFrameSource source;
  std::string error;
  ASSERT_TRUE(source.Prepare(camera.Url(), Limits(20s), nullptr, error)) << error;
  TestSink sink;
  Clock::time_point killed;
  sink.onFrame = [&](std::size_t n) {
    if (n == 5) {
      ::kill(camera.Pid(), SIGKILL);
      killed = Clock::now();
    }
  };
  const EndInfo end = source.Run(sink);
  // The connection closed: no waiting for the silence limit, and a reason worth retrying.
  EXPECT_TRUE(end.reason == EndReason::AnswerEnded || end.reason == EndReason::NetworkError)
      << static_cast<int>(end.reason) << " " << end.detail;
  EXPECT_LT(Clock::now() - killed, 5s);
}

TEST(RtspFrameSource, StopRequestEndsARunningStream) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--size", "160x120"});
  RtspFrameSource source;
  std::string error;
  ASSERT_TRUE(source.Prepare(camera.Url(), Limits(), nullptr, error)) << error;
  TestSink sink;
  Outcome o;
  std::thread reader([&] { o = RunPrepared(source, sink); });
  while (sink.Count() < 3) std::this_thread::sleep_for(10ms);
  const auto asked = Clock::now();
  source.Interrupt();
  reader.join();
  EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
  EXPECT_LT(Clock::now() - asked, 3s);
}

// ---- Peers that are no RTSP cameras ----

TEST(RtspFrameSource, InterruptWhileConnectingReturnsPromptly) {
  RawServer silent;  // accepts and never answers
  RtspFrameSource source;
  std::string error;
  ASSERT_TRUE(source.Prepare(silent.Url(), Limits(), nullptr, error)) << error;
  TestSink sink;
  Outcome o;
  std::thread reader([&] { o = RunPrepared(source, sink); });
  std::this_thread::sleep_for(500ms);
  const auto asked = Clock::now();
  source.Interrupt();
  reader.join();
  const auto took = Clock::now() - asked;
  EXPECT_EQ(o.end.reason, EndReason::Requested) << o.end.detail;
  // Far below the connect limit of 10 s.
  EXPECT_LT(took, 2s);
  EXPECT_TRUE(sink.records.empty());
}

TEST(RtspFrameSource, InterruptBeforeRunEndsAtOnce) {
  RawServer silent;
  RtspFrameSource source;
  std::string error;
  ASSERT_TRUE(source.Prepare(silent.Url(), Limits(), nullptr, error)) << error;
  source.Interrupt();
  TestSink sink;
  const Outcome o = RunPrepared(source, sink);
  EXPECT_EQ(o.end.reason, EndReason::Requested);
  EXPECT_LT(o.took, 1s);
}

TEST(RtspFrameSource, CameraThatNeverAnswersEndsAtTheConnectLimit) {
  RawServer silent;
  RtspFrameSource source(RtspTransport::Tcp, 1200ms);
  std::string error;
  ASSERT_TRUE(source.Prepare(silent.Url(), Limits(), nullptr, error)) << error;
  TestSink sink;
  const Outcome o = RunPrepared(source, sink);
  EXPECT_EQ(o.end.reason, EndReason::NetworkError) << o.end.detail;
  EXPECT_EQ(o.end.detail, "no answer from the camera within 1.2 s");
  EXPECT_GE(o.took, 1100ms);
  EXPECT_LT(o.took, 8s);
}

TEST(RtspFrameSource, RefusedConnectionIsANetworkError) {
  RtspFrameSource source;
  std::string error;
  const testsupport::ReservedPort nobody;
  ASSERT_TRUE(
      source.Prepare("rtsp://127.0.0.1:" + nobody.Text() + "/cam", Limits(), nullptr, error));
  TestSink sink;
  const Outcome o = RunPrepared(source, sink);
  EXPECT_EQ(o.end.reason, EndReason::NetworkError) << o.end.detail;
  EXPECT_NE(o.end.detail.find("Connection refused"), std::string::npos) << o.end.detail;
}

TEST(RtspFrameSource, GarbageIsRefusedCleanly) {
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  // What never becomes an RTSP answer ends at the connect limit like a silent peer; an answer
  // that is RTSP but opens no session ends at once.
  const struct {
    const char* name;
    std::string answer;
    EndReason reason;
    std::string detail;
  } cases[] = {
      {"noise", noise, EndReason::NetworkError, "no answer from the camera within 2.0 s"},
      {"an HTTP server", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       EndReason::NetworkError, "no answer from the camera within 2.0 s"},
      {"RTSP without a session", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", EndReason::BadStream,
       "no RTSP session: Invalid data found when processing input"},
  };
  for (const auto& c : cases) {
    RawServer server(c.answer);
    RtspFrameSource source(RtspTransport::Tcp, 2s);
    std::string error;
    ASSERT_TRUE(source.Prepare(server.Url(), Limits(), nullptr, error)) << error;
    TestSink sink;
    const Outcome o = RunPrepared(source, sink);
    EXPECT_EQ(o.end.reason, c.reason) << c.name << ": " << o.end.detail;
    EXPECT_EQ(o.end.detail, c.detail) << c.name;
    EXPECT_LT(o.took, 6s) << c.name;
    EXPECT_TRUE(sink.records.empty()) << c.name;
  }
}

TEST(PlaneHalving, AveragesEachTwoByTwoBlockRounded) {
  // 5 x 3: the odd last column and row are left out.
  const std::uint8_t plane[3][5] = {{0, 2, 10, 11, 99}, {1, 2, 20, 21, 99}, {7, 7, 7, 7, 7}};
  std::uint8_t half[2][4] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
  HalvePlane(&plane[0][0], 5, 5, 3, &half[0][0], 4);
  EXPECT_EQ(half[0][0], 1);   // (0 + 2 + 1 + 2 + 2) >> 2: 1.25 rounds to 1
  EXPECT_EQ(half[0][1], 16);  // (10 + 11 + 20 + 21 + 2) >> 2: 15.5 rounds to 16
  EXPECT_EQ(half[0][2], 9);   // untouched
  EXPECT_EQ(half[1][0], 9);   // no second row of blocks
  const std::uint8_t white[2][64] = {};
  std::uint8_t out[32];
  std::vector<std::uint8_t> bright(2 * 64, 255);
  HalvePlane(bright.data(), 64, 64, 2, out, 32);
  EXPECT_EQ(std::count(out, out + 32, 255), 32);
  HalvePlane(&white[0][0], 64, 64, 2, out, 32);
  EXPECT_EQ(std::count(out, out + 32, 0), 32);
}
