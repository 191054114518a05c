// vistrelon-cli record against the camera simulator, run as a user would, in a fresh home.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "engine/avi/AviFileInfo.h"
#include "services/CaptureFolders.h"
#include "support/CameraFrames.h"
#include "support/RecordingTestHelpers.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

using recordingtest::DecodeErrors;
using recordingtest::PacketFlags;
using recordingtest::Probe;

namespace {

class RecordCommandTest : public ::testing::Test {
 protected:
  std::vector<std::string> Argv(const std::vector<std::string>& args,
                                const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    for (const std::string& a :
         {std::string("env"), "HOME=" + home_.Path(), "VISTRELON_HOME=" + home_.Path(),
          std::string(buildpaths::Cli()), std::string("record")})
      argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  // Where today's capture files go.
  std::string Folder() const {
    return home_.Path() + "Vistrelon/Capture/" +
           vistrelon::WeekdayFolder(std::chrono::system_clock::now());
  }
  testsupport::TempDir home_;
};

// The number in "... (N frames)" of the line that closes file.
int ClosedFrames(const std::string& output, const std::string& file) {
  std::smatch m;
  if (!std::regex_search(output, m, std::regex("closed " + file + " \\((\\d+) frames\\)")))
    return -1;
  return std::atoi(m[1].str().c_str());
}

}  // namespace

TEST_F(RecordCommandTest, RecordsIntoTodaysWeekdayFolderWithTheCameraName) {
  testsupport::Simulator camera({"--size", "320x240", "--fps", "15"});
  std::string out;
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "2", "--name",
                                          "Lobby \xC3\xA9ntrance", "--codec", "MJPG"}),
                                    out),
            0)
      << out;
  const std::string file = Folder() + "cap100-a.avi";
  EXPECT_NE(out.find("opened " + file + "\n"), std::string::npos) << out;
  const int frames = ClosedFrames(out, file);
  EXPECT_GE(frames, 8) << out;
  auto p = Probe(file);
  EXPECT_EQ(p["codec_name"], "mjpeg");
  EXPECT_EQ(p["width"], "320");
  EXPECT_EQ(p["r_frame_rate"], "8/1");
  EXPECT_EQ(p["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(p["title"], "Lobby \xC3\xA9ntrance");
  EXPECT_EQ(DecodeErrors(file), "");

  // The next recording takes the other file of the pair.
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "1"}), out), 0) << out;
  EXPECT_NE(out.find("opened " + Folder() + "cap100-b.avi\n"), std::string::npos) << out;
  EXPECT_EQ(Probe(Folder() + "cap100-b.avi")["codec_name"], "msmpeg4v2");
  std::string name, error;
  EXPECT_TRUE(vistrelon::GetAVIFileStreamName(Folder() + "cap100-b.avi", name, error)) << error;
  EXPECT_EQ(name, "127.0.0.1");  // without --name: the camera's host
}

TEST_F(RecordCommandTest, KilledRecordingPlaysUpToTheLastTick) {
  testsupport::Simulator camera({"--size", "320x240", "--fps", "15"});
  testsupport::ChildProcess recorder(
      Argv({camera.Url(), "--seconds", "60", "--name", "Yard", "--fps", "15/1"}));
  // Lines "    N s  cap100-a.avi  F frames, D on disk", once a second.
  std::string line;
  int onDisk = 0;
  const std::regex tick(R"(\d+ s  cap100-a\.avi  \d+ frames, (\d+) on disk)");
  while (onDisk < 30 && recorder.ReadLine(line, std::chrono::seconds(15))) {
    std::smatch m;
    if (std::regex_search(line, m, tick)) onDisk = std::atoi(m[1].str().c_str());
  }
  ASSERT_GE(onDisk, 30) << line;
  EXPECT_EQ(recorder.Stop(SIGKILL), 128 + SIGKILL);

  const std::string file = Folder() + "cap100-a.avi";
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_GE(std::atoi(p["nb_frames"].c_str()), onDisk);
  EXPECT_GE(std::atoi(p["nb_read_frames"].c_str()), onDisk);
  EXPECT_EQ(p["title"], "Yard");
  EXPECT_EQ(DecodeErrors(file), "");
  std::string name, error;
  EXPECT_TRUE(vistrelon::GetAVIFileStreamName(file, name, error)) << error;
}

TEST_F(RecordCommandTest, SigtermCompletesTheFile) {
  testsupport::Simulator camera({"--size", "160x120"});
  testsupport::ChildProcess recorder(Argv({camera.Url(), "--seconds", "60", "--codec", "none"}));
  std::string line, out;
  while (recorder.ReadLine(line, std::chrono::seconds(15)) &&
         line.find(" 2 s ") == std::string::npos)
    out += line + "\n";
  ASSERT_NE(line.find(" 2 s "), std::string::npos) << out;
  while (recorder.ReadLine(line, std::chrono::milliseconds(300))) out += line + "\n";
  ::kill(recorder.Pid(), SIGTERM);
  while (recorder.ReadLine(line, std::chrono::seconds(10))) out += line + "\n";
  EXPECT_EQ(recorder.Wait(std::chrono::seconds(10)), 0) << out;
  EXPECT_NE(out.find("stopped by SIGTERM"), std::string::npos) << out;
  const std::string file = Folder() + "cap100-a.avi";
  const int frames = ClosedFrames(out, file);
  EXPECT_GE(frames, 16) << out;
  EXPECT_EQ(Probe(file)["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(Probe(file)["codec_name"], "rawvideo");
  // Completed: the index for players that know only AVI 1.0 is there.
  EXPECT_NE(recordingtest::ReadFile(file).find("idx1"), std::string::npos);
}

TEST_F(RecordCommandTest, FullDiskEndsTheCaptureWithAnErrorAndAPlayableFile) {
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("prlimit"), "prlimit is not installed");
  testsupport::Simulator camera({"--size", "320x240", "--fps", "10"});
  std::string out;
  // 230400 bytes a frame, 5 frames a second: the file size limit is reached in about 3 s.
  const int status = testsupport::RunCommand(
      Argv({camera.Url(), "--seconds", "30", "--codec", "none", "--fps", "5/1"},
           {"prlimit", "--fsize=3000000"}),
      out);
  EXPECT_EQ(status, 1) << out;
  const std::string file = Folder() + "cap100-a.avi";
  EXPECT_NE(out.find("AVI_AddFrame exception: An unknown AVI error occurred.\r\n" + file +
                     ": File too large"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("closed " + file), std::string::npos) << out;
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_GE(std::atoi(p["nb_read_frames"].c_str()), 5);
  EXPECT_EQ(DecodeErrors(file), "");
  EXPECT_LE(std::filesystem::file_size(file), 3000000u);
}

TEST_F(RecordCommandTest, FolderThatCannotBeCreated) {
  testsupport::Simulator camera({"--size", "160x120"});
  { std::ofstream(home_.Path() + "Vistrelon") << "a file where the folder should be"; }
  std::string out;
  EXPECT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "2"}), out), 1);
  EXPECT_NE(out.find("StartCapture exception: MakeCapFilename exception: " + Folder() +
                     "\r\nNot a directory"),
            std::string::npos)
      << out;
}

TEST_F(RecordCommandTest, RefusesWhatItCannotDo) {
  const testsupport::ReservedPort nobody;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"http://127.0.0.1:1/x"}, 2, "--seconds N is needed"},
      {{"--seconds", "3"}, 2, "a camera URL is needed"},
      {{"http://127.0.0.1:1/x", "--seconds", "0"}, 2, "--seconds takes a number"},
      {{"http://127.0.0.1:1/x", "--seconds", "3", "--codec", "XVID"},
       2,
       "--codec takes MP42, MJPG, copy or none"},
      {{"http://127.0.0.1:1/x", "--seconds", "3", "--codec", "COPY"}, 2, "--codec takes"},
      {{nobody.Url("/x"), "--seconds", "3"}, 1, "no picture from the camera"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(Argv(c.args), out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(home_.Path() + "Vistrelon"));
}

// Sizes, durations and rates the capture menu does not offer are refused, with what it does.
TEST_F(RecordCommandTest, RefusesChoicesTheCaptureMenuDoesNotOffer) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--max-size", "5"}, "--max-size takes one of 50, 100, 250, 500, 750, 1000, 1500, 2000"},
      {{"--max-size", "60"}, "--max-size takes one of 50, 100, 250"},
      {{"--max-duration", "45"}, "--max-duration takes one of 1, 5, 10, 15, 20, 25, 30"},
      {{"--max-duration", "0"}, "--max-duration takes one of"},
      {{"--fps", "7/2"}, "--fps takes one of 15/1, 12/1, 10/1, 8/1, 5/1, 3/1, 1/1, 1/3, 1/5"},
      {{"--fps", "30/1"}, "--fps takes one of"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"http://127.0.0.1:1/x", "--seconds", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(Argv(args), out), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  EXPECT_FALSE(std::filesystem::exists(home_.Path() + "Vistrelon"));
  // What the menu offers is taken, also written without blanks.
  testsupport::Simulator camera({"--size", "160x120", "--fps", "15"});
  std::string out;
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "2", "--max-size", "50",
                                          "--max-duration", "1", "--fps", "5/1"}),
                                    out),
            0)
      << out;
  EXPECT_NE(out.find("5 frames / 1 s, at most 50 MB and 1 min a file"), std::string::npos) << out;
  // Without options the viewer's stored choices apply, read as the tile reads them.
  {
    std::ofstream(home_.Path() + "~vistrelon_S.INI")
        << "[Capture]\r\nFramesPerSecond=3 / 1\r\nMaxFileSize=250\r\nMaxDuration=15\r\n";
  }
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "2"}), out), 0) << out;
  EXPECT_NE(out.find("codec MP42, 3 frames / 1 s, at most 250 MB and 15 min a file"),
            std::string::npos)
      << out;
  // The stored codec too, unless --codec replaces it.
  {
    std::ofstream(home_.Path() + "~vistrelon_S.INI")
        << "[Capture]\r\nMaxFileSize=250\r\nCodec=copy\r\n";
  }
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "2"}), out), 0) << out;
  EXPECT_NE(out.find("codec copy, the camera's own frames as they come, at most 250 MB"),
            std::string::npos)
      << out;
  const auto opened = out.find("opened ");
  ASSERT_NE(opened, std::string::npos) << out;
  EXPECT_EQ(Probe(out.substr(opened + 7, out.find('\n', opened) - opened - 7))["codec_name"],
            "mjpeg")
      << "the simulator's JPEGs, kept";
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "2", "--codec", "MP42"}), out),
            0)
      << out;
  EXPECT_NE(out.find("codec MP42, 8 frames / 1 s"), std::string::npos) << out;
}

// A camera stopped and started again while a recording runs: one file, frames from before and
// after, none from the time away.
TEST_F(RecordCommandTest, GoesOnIntoTheSameFileWhenTheCameraComesBack) {
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("ffmpeg"), "ffmpeg is not installed");
  testsupport::FfmpegCamera ffmpeg("320x240", 10);
  testsupport::ChildProcess recorder(
      Argv({ffmpeg.Url(), "--seconds", "14", "--codec", "MJPG", "--fps", "10/1"}));
  std::string out, line;
  const auto read = [&](const std::string& text, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (recorder.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(
                                       until - std::chrono::steady_clock::now()))) {
      out += line + "\n";
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(read(" 3 s  cap100-a.avi", 20)) << out;
  ffmpeg.Stop();
  ASSERT_TRUE(read("disconnected: ", 5)) << out;
  ASSERT_TRUE(read("(camera away)", 5)) << out;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ffmpeg.Start();
  ASSERT_TRUE(read("connected", 20)) << out;
  while (recorder.ReadLine(line, std::chrono::seconds(20))) out += line + "\n";
  EXPECT_EQ(recorder.Wait(std::chrono::seconds(10)), 0) << out;
  const std::string file = Folder() + "cap100-a.avi";
  const int frames = ClosedFrames(out, file);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "cap100-b.avi")) << out;
  // 14 s at 10 frames a second, less the time away (at least 3 s).
  EXPECT_GE(frames, 40) << out;
  EXPECT_LE(frames, 115) << out;
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(DecodeErrors(file), "");
}

TEST_F(RecordCommandTest, WithoutReconnectionADropEndsTheRecordingAsAFailure) {
  testsupport::Simulator camera({"--size", "160x120", "--fps", "15"});
  testsupport::ChildProcess recorder(
      Argv({camera.Url(), "--seconds", "20", "--codec", "MJPG", "--no-reconnect"},
           {"sh", "-c", "exec \"$@\" 2>&1", "sh"}));
  std::string out, line;
  while (recorder.ReadLine(line, std::chrono::seconds(15)) &&
         line.find(" 1 s  ") == std::string::npos)
    out += line + "\n";
  ASSERT_TRUE(camera.Drop(30));
  while (recorder.ReadLine(line, std::chrono::seconds(10))) out += line + "\n";
  EXPECT_EQ(recorder.Wait(std::chrono::seconds(10)), 1) << out;
  EXPECT_NE(out.find("the camera ended the connection (HTTP status 503)"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("reconnecting"), std::string::npos) << out;
  EXPECT_GT(ClosedFrames(out, Folder() + "cap100-a.avi"), 0) << out;
}

namespace {

using testsupport::JpegsIn;

}  // namespace

// The camera's H.264 frames as it sent them, at its full size and its own rate, every one of
// them, starting with a key frame.
TEST_F(RecordCommandTest, CopyKeepsTheRtspCamerasFrames) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  testsupport::RtspCamera camera({"--size", "800x600", "--rate", "15", "--key-interval", "15",
                                  "--config-interval", "0", "--speed", "4"});
  std::string out;
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "3", "--codec", "copy",
                                          "--name", "Gate Nord", "--fps", "5/1"}),
                                    out),
            0)
      << out;
  EXPECT_NE(out.find("codec copy, the camera's own frames as they come"), std::string::npos) << out;
  const std::string file = Folder() + "cap100-a.avi";
  const int frames = ClosedFrames(out, file);
  EXPECT_GE(frames, 20) << out;  // 15 a second, not the 5 of --fps
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["codec_tag_string"], "H264");
  EXPECT_EQ(p["width"], "800");
  EXPECT_EQ(p["height"], "600");
  EXPECT_EQ(p["r_frame_rate"], "15/1");
  EXPECT_EQ(p["nb_frames"], std::to_string(frames));
  EXPECT_EQ(p["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(p["title"], "Gate Nord");
  EXPECT_EQ(DecodeErrors(file), "");
  const std::string flags = PacketFlags(file);
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags[0], 'K') << flags;
  EXPECT_NE(flags.find('_'), std::string::npos) << flags;
}

// An MJPEG camera's frames are stored byte for byte: a run of the simulator's loop of
// pictures, none left out, none repeated.
TEST_F(RecordCommandTest, CopyStoresAnMjpegCamerasJpegsByteForByte) {
  testsupport::TempDir dir;
  const std::string made = dir.Path() + "made.mjpg";
  std::string out;
  ASSERT_TRUE(testsupport::MakeFrames(made, "320x240", 7, out)) << out;
  const std::vector<std::string> loop = JpegsIn(recordingtest::ReadFile(made));
  ASSERT_EQ(loop.size(), 7u);
  testsupport::Simulator camera({"--frames", made, "--fps", "12"});
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "3", "--codec", "copy"}), out),
            0)
      << out;
  const std::string file = Folder() + "cap100-a.avi";
  const int frames = ClosedFrames(out, file);
  EXPECT_GE(frames, 15) << out;
  auto p = Probe(file);
  EXPECT_EQ(p["codec_name"], "mjpeg");
  EXPECT_EQ(p["width"], "320");
  EXPECT_EQ(p["height"], "240");
  // An MJPEG stream states no rate: the file declares the pace its frames came at.
  int rate = 0, scale = 0;
  ASSERT_EQ(std::sscanf(p["r_frame_rate"].c_str(), "%d/%d", &rate, &scale), 2) << p["r_frame_rate"];
  EXPECT_NEAR(static_cast<double>(rate) / scale, 12.0, 1.2) << p["r_frame_rate"];
  EXPECT_EQ(p["nb_read_frames"], std::to_string(frames));
  EXPECT_EQ(PacketFlags(file), std::string(static_cast<std::size_t>(frames), 'K'));
  const std::string copied = dir.Path() + "copied.mjpeg";
  ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-c:v",
                                     "copy", "-f", "mjpeg", copied},
                                    out),
            0)
      << out;
  const std::vector<std::string> stored = JpegsIn(recordingtest::ReadFile(copied));
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(frames));
  std::size_t start = 0;
  while (start < loop.size() && loop[start] != stored[0]) ++start;
  ASSERT_LT(start, loop.size()) << "the first stored frame is none of the camera's";
  for (std::size_t i = 0; i < stored.size(); ++i)
    ASSERT_TRUE(stored[i] == loop[(start + i) % loop.size()]) << "frame " << i;
}

TEST_F(RecordCommandTest, KilledCopyRecordingPlaysUpToTheLastTick) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  testsupport::RtspCamera camera({"--size", "640x480", "--rate", "10", "--key-interval", "10",
                                  "--config-interval", "0", "--speed", "3"});
  testsupport::ChildProcess recorder(
      Argv({camera.Url(), "--seconds", "60", "--codec", "copy", "--name", "Yard"}));
  std::string line;
  int onDisk = 0;
  const std::regex tick(R"(\d+ s  cap100-a\.avi  \d+ frames, (\d+) on disk)");
  while (onDisk < 25 && recorder.ReadLine(line, std::chrono::seconds(15))) {
    std::smatch m;
    if (std::regex_search(line, m, tick)) onDisk = std::atoi(m[1].str().c_str());
  }
  ASSERT_GE(onDisk, 25) << line;
  EXPECT_EQ(recorder.Stop(SIGKILL), 128 + SIGKILL);

  const std::string file = Folder() + "cap100-a.avi";
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["title"], "Yard");
  EXPECT_GE(std::atoi(p["nb_frames"].c_str()), onDisk);
  EXPECT_GE(std::atoi(p["nb_read_frames"].c_str()), onDisk);
  EXPECT_EQ(DecodeErrors(file), "");
  const std::string flags = PacketFlags(file);
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags[0], 'K');
}

// Without a picture nothing is recorded, and the tool says so with its exit status and why.
TEST_F(RecordCommandTest, NoPictureExitsWithOneAndSaysWhy) {
  // No camera at all, ended by SIGTERM while it waits for the first picture.
  const testsupport::ReservedPort nobody;
  testsupport::ChildProcess recorder(Argv({nobody.Url("/video.mjpg"), "--seconds", "60"}));
  std::string line, out;
  while (recorder.ReadLine(line, std::chrono::seconds(15))) {
    out += line + "\n";
    if (line.find("reconnecting in 2 s") != std::string::npos) break;
  }
  ASSERT_NE(out.find("recording http://127.0.0.1:"), std::string::npos) << out;
  ::kill(recorder.Pid(), SIGTERM);
  while (recorder.ReadLine(line, std::chrono::seconds(10))) out += line + "\n";
  EXPECT_EQ(recorder.Wait(std::chrono::seconds(10)), 1) << out;
  EXPECT_NE(out.find("stopped by SIGTERM"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(Folder() + "cap100-a.avi"));

  // A wrong password of an RTSP camera: the camera's answer is the reason.
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  testsupport::RtspCamera camera(
      {"--auth", "digest", "--user", "admin", "--password", "right", "--size", "160x120"});
  ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url("admin:wrong"), "--seconds", "5"}), out), 1)
      << out;
  EXPECT_NE(out.find("vistrelon-cli record: no picture from the camera (RTSP status 401: wrong "
                     "user name or password)"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("wrong\n"), std::string::npos) << "the password is never printed";
}

namespace {

// The lines of a running recording, read until one holds a text.
struct RecordingOutput {
  explicit RecordingOutput(testsupport::ChildProcess& recorder) : recorder_(recorder) {}
  bool ReadUntil(const std::string& text, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    while (recorder_.ReadLine(line, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        until - std::chrono::steady_clock::now()))) {
      all += line + "\n";
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void ReadToEnd() {
    std::string line;
    while (recorder_.ReadLine(line, std::chrono::seconds(30))) all += line + "\n";
  }
  std::string all;

 private:
  testsupport::ChildProcess& recorder_;
};

}  // namespace

// A camera that comes back on the same address with another codec: its first key frame starts
// the next file of the pair, which takes the new codec's frames; the tool says why.
TEST_F(RecordCommandTest, ACopyRecordingStartsANewFileWhenTheCameraChangesItsCodec) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  const testsupport::ReservedPort port;
  const auto options = [&](const std::string& codec) {
    return std::vector<std::string>{"--port",         port.Text(), "--codec", codec,
                                    "--size",         "640x480",   "--rate",  "10",
                                    "--key-interval", "10",        "--speed", "3"};
  };
  auto camera = std::make_unique<testsupport::RtspCamera>(options("h264"));
  testsupport::ChildProcess recorder(Argv({camera->Url(), "--seconds", "25", "--codec", "copy"}));
  RecordingOutput out(recorder);
  ASSERT_TRUE(out.ReadUntil(" 3 s  cap100-a.avi", 30)) << out.all;
  camera.reset();
  camera = std::make_unique<testsupport::RtspCamera>(options("h265"));
  ASSERT_TRUE(
      out.ReadUntil("the camera's stream changed from H264 640\xC3\x97"
                    "480 to HEVC 640\xC3\x97"
                    "480: a new file begins",
                    30))
      << out.all;
  out.ReadToEnd();
  EXPECT_EQ(recorder.Wait(std::chrono::seconds(10)), 0) << out.all;

  const std::string a = Folder() + "cap100-a.avi";
  const std::string b = Folder() + "cap100-b.avi";
  // The change is told before the next file opens, and the old file is complete by then.
  const auto told = out.all.find("the camera's stream changed");
  EXPECT_LT(told, out.all.find("closed " + a)) << out.all;
  EXPECT_LT(out.all.find("closed " + a), out.all.find("opened " + b)) << out.all;
  const struct {
    std::string file;
    const char* codec;
  } files[] = {{a, "h264"}, {b, "hevc"}};
  for (const auto& f : files) {
    const int frames = ClosedFrames(out.all, f.file);
    EXPECT_GE(frames, 10) << f.file << "\n" << out.all;
    auto p = Probe(f.file);
    EXPECT_EQ(p["error"], "") << f.file;
    EXPECT_EQ(p["codec_name"], f.codec) << f.file;
    EXPECT_EQ(p["width"], "640") << f.file;
    EXPECT_EQ(p["nb_read_frames"], std::to_string(frames)) << f.file;
    EXPECT_EQ(DecodeErrors(f.file), "") << f.file;
    const std::string flags = PacketFlags(f.file);
    ASSERT_FALSE(flags.empty()) << f.file;
    EXPECT_EQ(flags[0], 'K') << f.file;
  }
}

namespace {

// Every decoded frame's size, "WxH" once per frame, as ffprobe reads them.
std::vector<std::string> FrameSizes(const std::string& file) {
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=width,height", "-of", "csv", file},
                          out);
  // "frame,W,H" lines; a frame's side data may follow on lines of its own.
  std::vector<std::string> sizes;
  std::istringstream lines(out);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line))
    if (std::regex_search(line, m, std::regex(R"(^frame,(\d+),(\d+))")))
      sizes.push_back(m[1].str() + "x" + m[2].str());
  return sizes;
}

}  // namespace

// A camera that switches from 640x480 to 1920x1080 while it sends: whether the camera's own
// frames are kept or the pictures re-encoded, the first picture of the new size starts the next
// file, shaped after it; no frame is squeezed into the other size.
TEST_F(RecordCommandTest, APictureSizeChangeStartsANewFileOfTheNewSize) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  for (const char* codec : {"copy", "MP42", "MJPG"}) {
    SCOPED_TRACE(codec);
    std::filesystem::remove_all(home_.Path() + "Vistrelon");
    testsupport::RtspCamera camera({"--size", "640x480", "--switch-size", "1920x1080",
                                    "--switch-after", "3", "--rate", "10", "--key-interval", "10"});
    std::string out;
    ASSERT_EQ(testsupport::RunCommand(
                  Argv({camera.Url(), "--seconds", "8", "--codec", codec, "--fps", "10/1"}), out),
              0)
        << out;
    EXPECT_NE(
        out.find(std::string(codec) == "copy" ? "the camera's stream changed from H264 640\xC3\x97"
                                                "480 to H264 1920\xC3\x97"
                                                "1080: a new file begins"
                                              : "the camera's picture changed from 640\xC3\x97"
                                                "480 to 1920\xC3\x97"
                                                "1080: a new file begins"),
        std::string::npos)
        << out;
    const struct {
      std::string file;
      const char* width;
      const char* height;
    } files[] = {{Folder() + "cap100-a.avi", "640", "480"},
                 {Folder() + "cap100-b.avi", "1920", "1080"}};
    for (const auto& f : files) {
      const int frames = ClosedFrames(out, f.file);
      EXPECT_GE(frames, 5) << f.file << "\n" << out;
      auto p = Probe(f.file);
      EXPECT_EQ(p["error"], "") << f.file;
      EXPECT_EQ(p["width"], f.width) << f.file;
      EXPECT_EQ(p["height"], f.height) << f.file;
      EXPECT_EQ(p["nb_read_frames"], std::to_string(frames)) << f.file;
      const std::vector<std::string> sizes = FrameSizes(f.file);
      EXPECT_EQ(sizes.size(), static_cast<std::size_t>(frames)) << f.file;
      const std::string size = std::string(f.width) + "x" + f.height;
      EXPECT_EQ(std::count(sizes.begin(), sizes.end(), size),
                static_cast<std::ptrdiff_t>(sizes.size()))
          << f.file;
    }
  }
}

// A JPEG camera over HTTP states no frame rate: a recording of its own frames declares the rate
// at which they came, so that the file plays as long as the recording took.
TEST_F(RecordCommandTest, ACopyOfAJpegCameraPlaysAsLongAsItWasRecorded) {
  for (const int fps : {5, 15, 25}) {
    SCOPED_TRACE(fps);
    std::filesystem::remove_all(home_.Path() + "Vistrelon");
    testsupport::Simulator camera({"--size", "320x240", "--fps", std::to_string(fps)});
    testsupport::ChildProcess recorder(
        Argv({camera.Url(), "--seconds", "12", "--codec", "copy", "--fps", "10/1"}));
    RecordingOutput out(recorder);
    const std::string file = Folder() + "cap100-a.avi";
    ASSERT_TRUE(out.ReadUntil("opened " + file, 30)) << out.all;
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(out.ReadUntil("closed " + file, 40)) << out.all;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    out.ReadToEnd();
    EXPECT_EQ(recorder.Wait(std::chrono::seconds(10)), 0) << out.all;

    std::string duration;
    ASSERT_EQ(testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                       "-show_entries", "stream=duration", "-of", "csv=p=0", file},
                                      duration),
              0)
        << duration;
    const double played = std::atof(duration.c_str());
    EXPECT_NEAR(played, wall, 0.03 * wall) << "declared " << Probe(file)["r_frame_rate"];
    EXPECT_EQ(Probe(file)["nb_read_frames"], std::to_string(ClosedFrames(out.all, file)));
  }
}

// A capture ended by a full disk says how many frames the file holds: those of its last
// complete flush when the end could not be written.
TEST_F(RecordCommandTest, AFullDiskPrintsTheFramesTheFileHolds) {
  const std::string mount = home_.Path() + "Vistrelon";
  std::filesystem::create_directory(mount);
  testsupport::SmallDisk disk(mount, "1m");
  SKIP_WITHOUT_PEER(disk.Mounted(), "mounting a small file system needs root");
  std::string out;
  // Uncompressed pictures fill the disk in a few frames; small JPEGs in many, whose index at
  // the end may then find no room.
  const struct {
    const char* codec;
    const char* size;
  } cases[] = {{"none", "160x120"}, {"copy", "320x240"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    std::filesystem::remove_all(mount + "/Capture");
    testsupport::Simulator camera({"--size", c.size, "--fps", "25"});
    ASSERT_EQ(
        testsupport::RunCommand(
            Argv({camera.Url(), "--seconds", "60", "--codec", c.codec, "--fps", "15/1"}), out),
        1)
        << out;
    EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
    const std::string file = Folder() + "cap100-a.avi";
    const int frames = ClosedFrames(out, file);
    EXPECT_GE(frames, 5) << out;
    auto p = Probe(file);
    EXPECT_EQ(p["error"], "");
    EXPECT_EQ(p["nb_frames"], std::to_string(frames)) << out;
    EXPECT_EQ(p["nb_read_frames"], std::to_string(frames)) << out;
    EXPECT_EQ(DecodeErrors(file), "");
  }
}

// The size budget is checked before every frame: a file of pictures passes its limit by one
// frame at most, and so does a copy of a JPEG camera (each of its frames is a key frame).
TEST_F(RecordCommandTest, AFilePassesItsSizeLimitByOneFrameAtMost) {
  testsupport::TempDir dir;
  const std::string hd = dir.Path() + "hd.mjpg";
  std::string out;
  ASSERT_TRUE(testsupport::MakeFrames(hd, "1920x1080", 4, out)) << out;
  std::size_t largestJpeg = 0;
  for (const std::string& jpeg : JpegsIn(recordingtest::ReadFile(hd)))
    largestJpeg = std::max(largestJpeg, jpeg.size());
  ASSERT_GT(largestJpeg, 100000u);
  const std::uint64_t limit = 50000000;
  const struct {
    const char* codec;
    std::vector<std::string> camera;
    const char* fps;
    std::uint64_t frameBytes;  // the largest chunk a frame takes, its header included
  } cases[] = {
      {"none", {"--size", "640x480", "--fps", "15"}, "15/1", 640 * 480 * 3 + 8},
      {"copy", {"--frames", hd, "--fps", "25"}, "15/1", largestJpeg + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    std::filesystem::remove_all(home_.Path() + "Vistrelon");
    testsupport::Simulator camera(c.camera);
    ASSERT_EQ(testsupport::RunCommand(Argv({camera.Url(), "--seconds", "10", "--codec", c.codec,
                                            "--fps", c.fps, "--max-size", "50"}),
                                      out),
              0)
        << out;
    // Every file but the last one opened was ended by its size limit.
    const std::string a = Folder() + "cap100-a.avi";
    const std::string b = Folder() + "cap100-b.avi";
    ASSERT_NE(out.find("opened " + b), std::string::npos) << out;
    const std::string full = out.rfind("opened " + a) > out.rfind("opened " + b) ? b : a;
    const std::uint64_t size = std::filesystem::file_size(full);
    EXPECT_GE(size, limit) << full;
    // One frame, and the index entries it adds at the file's end.
    EXPECT_LE(size, limit + c.frameBytes + 64) << full;
    for (const std::string& file : {a, b}) {
      auto p = Probe(file);
      EXPECT_EQ(p["error"], "") << file;
      // The file holds what its last closing line says (the pair's first file was replaced).
      const std::string closed = out.substr(out.rfind("closed " + file));
      EXPECT_EQ(p["nb_read_frames"], std::to_string(ClosedFrames(closed, file))) << file;
    }
  }
}

// The measured rate is in the header from the first one-second ticks on: a recording killed
// before it could close its file declares it too.
TEST_F(RecordCommandTest, AKilledCopyOfAJpegCameraDeclaresTheMeasuredRate) {
  testsupport::Simulator camera({"--size", "320x240", "--fps", "15"});
  testsupport::ChildProcess recorder(Argv({camera.Url(), "--seconds", "60", "--codec", "copy"}));
  RecordingOutput out(recorder);
  ASSERT_TRUE(out.ReadUntil(" 4 s  cap100-a.avi", 30)) << out.all;
  EXPECT_EQ(recorder.Stop(SIGKILL), 128 + SIGKILL);
  const std::string rate = Probe(Folder() + "cap100-a.avi")["r_frame_rate"];
  int frames = 0, seconds = 0;
  ASSERT_EQ(std::sscanf(rate.c_str(), "%d/%d", &frames, &seconds), 2) << rate;
  EXPECT_NEAR(static_cast<double>(frames) / seconds, 15.0, 1.5) << rate;
}
