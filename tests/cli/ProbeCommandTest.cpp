// vistrelon-cli probe, run as a user runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>

#include "buildpaths/BuildPaths.h"
#include "engine/codec/JpegCodec.h"
#include "engine/source/StreamLimits.h"
#include "net/HttpFunctions.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

namespace {

using testsupport::RunCommand;

// Reads the tool's output lines into seen until the new ones hold text (which may span a line
// break) or the time is up.
bool ReadUntil(testsupport::ChildProcess& p, const std::string& text, std::string& seen,
               std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::size_t from = seen.empty() ? 0 : seen.size() - 1;
  std::string line;
  while (p.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()))) {
    seen += line + "\n";
    if (seen.find(text, from) != std::string::npos) return true;
  }
  return false;
}

// The tool's command line in a home of its own.
std::vector<std::string> InHome(const std::string& home, const std::vector<std::string>& args) {
  std::vector<std::string> command = {buildpaths::Cli()};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::InHome(home, command);
}

// The tool with a home of its own and text on its standard input.
int CliWithInput(const std::vector<std::string>& args, const std::string& input, std::string& out,
                 const std::string& home) {
  return testsupport::RunWithInput(InHome(home, args), input, out);
}

TEST(ProbeCommand, ReportsFramesOfAWorkingCamera) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "20"});
  testsupport::TempDir home;
  std::string out;
  ASSERT_EQ(RunCommand(InHome(home.Path(), {"probe", sim.Url(), "--seconds", "2"}), out), 0) << out;
  EXPECT_NE(out.find("connected"), std::string::npos) << out;
  EXPECT_NE(out.find("320x240"), std::string::npos) << out;
  EXPECT_NE(out.find("ms CPU per frame"), std::string::npos) << out;
  EXPECT_NE(out.find("\ndecoded "), std::string::npos) << out;
}

TEST(ProbeCommand, WrongPasswordReportsTheDisconnectAndNeverPrintsThePassword) {
  testsupport::Simulator sim({"--auth", "digest", "--password", "right"});
  std::string url, out;
  ASSERT_TRUE(vistrelon::BuildURL("127.0.0.1", std::to_string(sim.Port()), "admin", "Wr0ngSecret",
                                  "/video.mjpg", "", url));
  testsupport::TempDir home;
  EXPECT_EQ(RunCommand(InHome(home.Path(), {"probe", url, "--seconds", "3"}), out), 1) << out;
  EXPECT_NE(out.find("disconnected"), std::string::npos) << out;
  EXPECT_NE(out.find("401"), std::string::npos) << out;
  EXPECT_EQ(out.find("Wr0ngSecret"), std::string::npos) << out;
}

TEST(ProbeCommand, BadArgumentsExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"probe"}, "a camera URL is needed"},
      {{"probe", "camera.local/video"}, "could not be determined"},
      {{"probe", "http://h/", "--seconds", "0"}, "--seconds"},
      {{"probe", "http://h/", "--bogus"}, "unexpected argument"},
      {{"nosuchcommand"}, "unknown command"},
  };
  testsupport::TempDir home;
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(RunCommand(InHome(home.Path(), c.args), out), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(ProbeCommand, ReadsAnFfmpegCamera) {
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("ffmpeg"), "ffmpeg is not installed");
  testsupport::FfmpegCamera ffmpeg("640x480", 10);
  testsupport::TempDir home;
  std::string out;
  ASSERT_EQ(CliWithInput({"probe", ffmpeg.Url(), "--seconds", "2"}, "", out, home.Path()), 0)
      << out;
  EXPECT_NE(out.find("640x480"), std::string::npos) << out;
}

TEST(ProbeCommand, ACameraRestartedOnTheSamePortIsReadAgainWithoutACall) {
  const testsupport::ReservedPort port;
  const std::vector<std::string> options = {"--port", port.Text(), "--fps",
                                            "20",     "--size",    "160x120"};
  auto camera = std::make_unique<testsupport::Simulator>(options);
  testsupport::TempDir home;
  testsupport::ChildProcess probe(InHome(home.Path(), {"probe", camera->Url(), "--seconds", "9"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(probe, "  1s connected", seen)) << seen;
  camera.reset();
  ASSERT_TRUE(ReadUntil(probe, "disconnected: ", seen)) << seen;
  EXPECT_NE(seen.find("; reconnecting in 1 s\n"), std::string::npos) << seen;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  camera = std::make_unique<testsupport::Simulator>(options);
  ASSERT_TRUE(ReadUntil(probe, "\nconnected\n", seen)) << seen;
  ASSERT_TRUE(ReadUntil(probe, "ended: ", seen)) << seen;
  ReadUntil(probe, "ms CPU per frame", seen);
  EXPECT_EQ(probe.Wait(std::chrono::seconds(10)), 0) << seen;
  EXPECT_NE(seen.find("ended: time up after 9 s\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("s reconnecting received"), std::string::npos) << "the seconds away" << seen;
}

TEST(ProbeCommand, WithoutReconnectionTheFirstDropEndsIt) {
  testsupport::Simulator camera({"--fps", "20", "--size", "160x120"});
  testsupport::TempDir home;
  testsupport::ChildProcess probe(
      InHome(home.Path(), {"probe", camera.Url(), "--seconds", "8", "--no-reconnect"}));
  std::string seen;
  ASSERT_TRUE(ReadUntil(probe, "  1s connected", seen)) << seen;
  ASSERT_TRUE(camera.Drop(10));
  ReadUntil(probe, "ms CPU per frame", seen);
  EXPECT_EQ(probe.Wait(std::chrono::seconds(5)), 0) << seen;
  EXPECT_NE(seen.find("disconnected: HTTP status 503\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("reconnecting"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("  8s "), std::string::npos) << "ended before its time" << seen;
}

// The last words say what ended the probe.
TEST(ProbeCommand, SaysWhatEndedIt) {
  testsupport::TempDir home;
  // A small frame limit for the camera that sends no picture.
  { std::ofstream(home.Path() + "~vistrelon_S.INI") << "[Stream]\nMaxFrameBytes=65536\n"; }
  testsupport::Simulator working({"--size", "160x120"});
  testsupport::Simulator missing({"--status", "404"});
  testsupport::Simulator garbage({"--garbage"});
  testsupport::Simulator login({"--auth", "basic"});
  const testsupport::ReservedPort refused;
  const std::string nobody = refused.Url("/video.mjpg");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{working.Url(), "--seconds", "1"}, 0, "\nended: time up after 1 s\n"},
      {{missing.Url(), "--no-reconnect"}, 1, "\ndisconnected: HTTP status 404\n"},
      {{nobody, "--no-reconnect"}, 1, "\ndisconnected: network error: "},
      {{garbage.Url(), "--no-reconnect"}, 1, "\ndisconnected: frame limit: "},
      {{login.Url()}, 1, "\ndisconnected: HTTP status 401: wrong user name or password\n"},
      {{missing.Url(), "--seconds", "2"},
       1,
       "\nended: time up after 2 s, the camera away (HTTP status 404)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"probe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(CliWithInput(args, "", out, home.Path()), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// The login from the options and standard input, over HTTP and RTSP: with it the camera is
// read and the password never printed; without it, or with a wrong one, the camera refuses.
TEST(ProbeCommand, TheLoginCanComeFromOptionsAndStandardInput) {
  const std::string httpPassword = "p@ss w:rd/?#";
  testsupport::Simulator simulator(
      {"--auth", "digest", "--user", "viewer", "--password", httpPassword, "--size", "160x120"});
  const std::string rtspPassword = "p:@/w";
  std::unique_ptr<testsupport::RtspCamera> rtsp;
  if (testsupport::HaveRtspCamera())
    rtsp = std::make_unique<testsupport::RtspCamera>(
        std::vector<std::string>{"--codec", "h265", "--size", "320x240", "--auth", "digest",
                                 "--user", "admin", "--password", rtspPassword});
  const struct {
    std::string url;  // empty: the camera is not in this build
    std::string user, password, seconds;
    std::string input;              // standard input with the password
    std::string shows;              // the camera as the probe names it
    std::string size;               // of its pictures
    std::string hidden;             // a part of the password that must not show
    bool refuseWithAWrongPassword;  // else with no password at all
    std::string refusal;
  } cases[] = {
      {simulator.Url(), "viewer", httpPassword, "1", httpPassword + "\nnot this line\n",
       "probing http://viewer:*****@127.0.0.1:", "160x120", "w:rd", false, "401"},
      {rtsp ? rtsp->Url() : "", "admin", rtspPassword, "3", rtspPassword + "\n",
       "rtsp://admin:*****@127.0.0.1:", "320x240", rtspPassword, true,
       "disconnected: RTSP status 401: wrong user name or password"},
  };
  testsupport::TempDir home;
  for (const auto& c : cases) {
    if (c.url.empty()) {
      SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
    }
    SCOPED_TRACE(c.url);
    std::string out;
    EXPECT_EQ(
        CliWithInput({"probe", c.url, "--seconds", c.seconds, "--user", c.user, "--password-stdin"},
                     c.input, out, home.Path()),
        0)
        << out;
    EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    EXPECT_NE(out.find(c.size), std::string::npos) << out;
    EXPECT_EQ(out.find(c.hidden), std::string::npos) << out;
    std::vector<std::string> refused = {"probe", c.url, "--seconds", c.seconds, "--user", c.user};
    if (c.refuseWithAWrongPassword) refused.push_back("--password-stdin");
    EXPECT_EQ(CliWithInput(refused, c.refuseWithAWrongPassword ? "wrong\n" : "", out, home.Path()),
              1)
        << out;
    EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
    // A refused login ends it at once: no retry.
    EXPECT_EQ(out.find("reconnecting"), std::string::npos) << out;
  }
  // The help says why.
  std::string out;
  EXPECT_EQ(RunCommand(InHome(home.Path(), {"--help"}), out), 0);
  EXPECT_NE(out.find("A password\nin the URL is visible to other users"), std::string::npos) << out;
}

}  // namespace

// An H.264 camera declaring a picture above the pixel limit (its frames are 64 x 64): the
// connection ends before anything takes memory for the picture, and is tried again as any
// connection the camera ended.
TEST(ProbeCommand, AnRtspPictureAboveTheLimitEndsTheConnectionWithoutItsMemory) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  for (const std::string size : {"16000x16000", "8208x8208"}) {
    testsupport::RtspCamera camera({"--size", "64x64", "--declare-size", size});
    testsupport::TempDir home;
    std::string out;
    long peakKiB = -1;
    EXPECT_EQ(RunCommand(InHome(home.Path(), {"probe", camera.Url(), "--seconds", "3"}), out,
                         std::chrono::seconds(60), &peakKiB),
              1)
        << out;
    const std::string declared =
        size.substr(0, size.find('x')) + "\xC3\x97" + size.substr(size.find('x') + 1);
    EXPECT_NE(out.find("ended: time up after 3 s, the camera away (frame limit: picture too "
                       "large: " +
                       declared + ")"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("reconnecting in 1 s"), std::string::npos) << out;
    EXPECT_NE(out.find("decoded 0 frames"), std::string::npos) << out;
    // A 16000 x 16000 picture alone is 384 MB; a probe of a small camera holds about 30 MB.
    EXPECT_GT(peakKiB, 0);
    EXPECT_LT(peakKiB, 150 * 1024) << size;
    std::printf("probe of a camera declaring %s: peak %ld KiB\n", size.c_str(), peakKiB);
  }
}

namespace {

// An RTSP peer on loopback whose DESCRIBE answer declares a body of bodyBytes and then sends it
// as fast as the client takes it.
class HugeDescribePeer {
 public:
  explicit HugeDescribePeer(long long bodyBytes) : body_(bodyBytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HugeDescribePeer() {
    done_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/cam"; }
  int Describes() const { return describes_; }

 private:
  void Serve() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c >= 0) Answer(c);
      if (c >= 0) ::close(c);
    }
  }
  void Answer(int c) {
    std::string request;
    char buffer[4096];
    while (!done_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
      const auto end = request.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const std::string head = request.substr(0, end);
      request.erase(0, end + 4);
      std::string cseq = "1";
      const auto at = head.find("CSeq: ");
      if (at != std::string::npos) cseq = head.substr(at + 6, head.find("\r\n", at) - at - 6);
      if (head.rfind("DESCRIBE", 0) != 0) {
        const std::string answer = "RTSP/1.0 200 OK\r\nCSeq: " + cseq +
                                   "\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n";
        if (::send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
        continue;
      }
      ++describes_;
      const std::string answer =
          "RTSP/1.0 200 OK\r\nCSeq: " + cseq +
          "\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(body_) +
          "\r\n\r\n";
      if (::send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) return;
      const std::string block(1 << 20, 'v');
      for (long long sent = 0; sent < body_ && !done_;) {
        const ssize_t n = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
      }
    }
  }
  long long body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> describes_{0};
  std::thread thread_;
};

}  // namespace

// A length the camera declares is bounded before anything is read into it: an RTSP answer
// declaring a body of 1500 MB (or 200 MB) ends the connection at once.
TEST(ProbeCommand, AnRtspAnswerDeclaringAHugeBodyIsNotRead) {
  for (long long megabytes : {1500, 200}) {
    HugeDescribePeer camera(megabytes * 1000000);
    testsupport::TempDir home;
    std::string out;
    long peakKiB = -1;
    EXPECT_EQ(RunCommand(InHome(home.Path(), {"probe", camera.Url(), "--seconds", "2"}), out,
                         std::chrono::seconds(60), &peakKiB),
              1)
        << out;
    EXPECT_GE(camera.Describes(), 1);
    // libavformat reports the failed allocation as an answer it cannot use.
    EXPECT_NE(out.find("disconnected: not a camera picture: no RTSP session: Invalid data found "
                       "when processing input; reconnecting in 1 s"),
              std::string::npos)
        << out;
    EXPECT_GT(peakKiB, 0);
    EXPECT_LT(peakKiB, 150 * 1024) << megabytes << " MB";
    std::printf("probe of an answer declaring %lld MB: peak %ld KiB\n", megabytes, peakKiB);
  }
}

// A camera sending pictures of the default pixel limit (5120 x 3840, 59 MB each at 24 bits): the
// probe, which wants every picture at full size, holds two of them (the one it shows and the
// one being decoded) beside its own 30 MB.
TEST(ProbeCommand, PicturesAtThePixelLimitHoldTwoFullPicturesACamera) {
  ASSERT_EQ(vistrelon::StreamLimits{}.maxPicturePixels, 5120ull * 3840ull);
  testsupport::TempDir dir;
  vistrelon::Image grey;
  grey.Allocate(5120, 3840);
  std::fill(grey.pixels.begin(), grey.pixels.end(), std::uint8_t{128});
  std::vector<std::uint8_t> jpeg;
  std::string error;
  ASSERT_TRUE(vistrelon::EncodeJpeg(grey, 30, jpeg, error)) << error;
  grey = vistrelon::Image{};
  const std::string file = dir.Path() + "large.jpg";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  testsupport::Simulator camera({"--frames", file, "--fps", "4"});
  testsupport::TempDir home;
  std::string out;
  long peakKiB = -1;
  EXPECT_EQ(RunCommand(InHome(home.Path(), {"probe", camera.Url(), "--seconds", "3"}), out,
                       std::chrono::seconds(60), &peakKiB),
            0)
      << out;
  EXPECT_NE(out.find("5120x3840"), std::string::npos) << out;
  const long picture = 5120L * 3840L * 3L / 1024L;
  EXPECT_GT(peakKiB, 2 * picture);
  if (testsupport::kTightMemoryBoundsHold) {
    EXPECT_LT(peakKiB, 3 * picture + 30 * 1024);
  }
  std::printf("probe of a 5120x3840 camera: peak %ld KiB\n", peakKiB);
}
