// vistrelon-cli probe, run as a user runs it.
#include <gtest/gtest.h>

#include <thread>

#include "net/HttpFunctions.h"
#include "support/TestSupport.h"

namespace {

using testsupport::RunCommand;

// The probe prints one status line per second and then a summary, and it exits 0 only when at
// least one frame was decoded.
TEST(ProbeCommand, ReportsFramesOfAWorkingCamera) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "20"});
  std::string out;
  ASSERT_EQ(RunCommand({CLI_PATH, "probe", sim.Url(), "--seconds", "2"}, out), 0) << out;
  EXPECT_NE(out.find("connected"), std::string::npos) << out;
  EXPECT_NE(out.find("320x240"), std::string::npos) << out;
  EXPECT_NE(out.find("ms CPU per frame"), std::string::npos) << out;
  // "\ndecoded " matches only the summary line, because in the per-second lines "decoded" follows
  // "received" rather than starting the line.
  EXPECT_NE(out.find("\ndecoded "), std::string::npos) << out;
}

TEST(ProbeCommand, WrongPasswordReportsTheDisconnectAndNeverPrintsThePassword) {
  testsupport::Simulator sim({"--auth", "digest", "--password", "right"});
  std::string url, out;
  // The password is put into the URL's user info, so the last check below shows that the tool
  // masks it in everything it prints.
  ASSERT_TRUE(vistrelon::BuildURL("127.0.0.1", std::to_string(sim.Port()), "admin", "Wr0ngSecret",
                                  "/video.mjpg", "", url));
  // With the wrong password the camera answers 401 and ends the connection, so nothing is decoded
  // and the exit status is 1.
  EXPECT_EQ(RunCommand({CLI_PATH, "probe", url, "--seconds", "3"}, out), 1) << out;
  EXPECT_NE(out.find("disconnected"), std::string::npos) << out;
  // The status appears in the summary's "disconnected" line, which is printed only when the
  // connection ended with no frame decoded.
  EXPECT_NE(out.find("401"), std::string::npos) << out;
  EXPECT_EQ(out.find("Wr0ngSecret"), std::string::npos) << out;
}

// Every case here is refused while reading the arguments, before any connection is tried.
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
  for (const auto& c : cases) {
    std::vector<std::string> argv = {CLI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(RunCommand(argv, out), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(ProbeCommand, ReadsAnFfmpegCamera) {
  if (!testsupport::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const int port = testsupport::UnusedPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/video.mjpg";
  testsupport::ChildProcess ffmpeg({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                    "testsrc2=size=640x480:rate=10", "-c:v", "mjpeg", "-f",
                                    "mpjpeg", "-listen", "1", url});
  // ffmpeg takes a moment to listen; a probe before that fails with exit status 1.
  std::string out;
  // The loop starts from 1 so that it runs at least once, and it ends at the first probe that
  // exits 0; there are at most 20 tries, about 200 ms apart.
  int status = 1;
  for (int attempt = 0; attempt < 20 && status != 0; ++attempt) {
    status = RunCommand({CLI_PATH, "probe", url, "--seconds", "2"}, out);
    if (status != 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(status, 0) << out;
  // The size is the one given to ffmpeg's test source, so a match shows that its frames were
  // decoded.
  EXPECT_NE(out.find("640x480"), std::string::npos) << out;
}

}  // namespace
