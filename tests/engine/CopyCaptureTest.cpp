// Capture files that keep a camera's own frames: the frames of the RTSP test camera written
// with the AVI writer, checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "RecordingTestHelpers.h"
#include "engine/AviFunctions.h"
#include "engine/CameraStream.h"
#include "engine/RtspFrameSource.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using recordingtest::DecodeErrors;
using recordingtest::PacketFlags;
using recordingtest::Probe;
using recordingtest::ReadFile;

namespace {

// Skips the test when this build has no RTSP test camera; RefusesWhatItCannotStore does not use
// it, as it needs no camera.
#define REQUIRE_RTSP_CAMERA() \
  if (!testsupport::HaveRtspCamera()) GTEST_SKIP() << "no RTSP test camera in this build"

// Writes the camera's frames into an AVI file from the first key frame on, as a capture of the
// camera's own frames does; flushes every flushEvery frames.
class CopySink : public FrameSink {
 public:
  CopySink(std::string file, std::string name, std::size_t frames, std::size_t flushEvery = 0)
      : file_(std::move(file)), name_(std::move(name)), frames_(frames), flushEvery_(flushEvery) {}

  // Frames pass four guards in order: anything after a failure is dropped, non-key frames before
  // the file exists are dropped, skipKeys key frames are dropped, and only then is the file
  // created from the next key frame, so every file starts with a key frame.
  void Frame(const EncodedFrame& frame, Image*) override {
    if (!ok || (!avi && !frame.keyFrame)) return;
    if (!avi && skipKeys > 0) {
      --skipKeys;
      return;
    }
    if (!avi) {
      codec = frame.codec;
      // The stream takes the frame's codec and size; a frame with rateNum or rateDen of 0 gets 10
      // or 1 in its place, so a frame without a rate gives 10/1.
      ok = AVI_FileCreateEncodedStream(file_, frame.codec, frame.width, frame.height, avi, stream,
                                       error, name_, frame.rateNum > 0 ? frame.rateNum : 10,
                                       frame.rateDen > 0 ? frame.rateDen : 1);
      if (!ok) return;
    }
    std::int32_t bytes = 0;
    // AVI_AddEncodedFrame advances index to the count of frames stored and sets bytes; ok carries
    // any failure to the next call and to StopRequested.
    ok = AVI_AddEncodedFrame(stream, frame.data, frame.size, frame.keyFrame, index, bytes, error);
    if (!ok) return;
    // keys and sent record what was handed to the file, for comparison with what ffprobe and
    // ffmpeg read back.
    keys += frame.keyFrame ? 'K' : '_';
    sent.append(reinterpret_cast<const char*>(frame.data), frame.size);
    // index is the frame count after the add, so with flushEvery 10 the file is flushed after
    // frames 10, 20 and 30, and onFlush receives that count.
    if (flushEvery_ > 0 && static_cast<std::size_t>(index) % flushEvery_ == 0) {
      ok = AVI_Flush(avi, error);
      if (onFlush) onFlush(index);
    }
    // With frames_ 35 the 35th frame sets stop; with 1000000 a capture never stops by itself
    // within a test.
    if (static_cast<std::size_t>(index) >= frames_) stop = true;
  }
  // A failed create, write or flush also asks the source to stop, so no frames are fed after an
  // error.
  bool StopRequested() const override { return stop || !ok; }

  // Closes the file and stream; call it after Run, as the tests do before probing the file.
  bool Release() { return AVI_Release(avi, stream, error); }

  // Both stay empty until the first accepted key frame creates the file.
  AVIFileRef avi;
  AVIStreamRef stream;
  std::int32_t index = 0;
  bool ok = true;
  bool stop = false;
  std::string error;
  std::string codec;
  std::string keys;  // K or _ per frame written
  std::string sent;  // every frame's bytes, one after the other
  std::function<void(std::int32_t)> onFlush;
  int skipKeys = 0;  // key frames to let pass before the file starts

 private:
  std::string file_;
  std::string name_;
  std::size_t frames_;
  std::size_t flushEvery_;
};

// Prepares an RTSP source with default limits and no DecodeWish, then runs it with the sink; the
// returned EndInfo tells why Run ended.
EndInfo RunCopy(const std::string& url, CopySink& sink) {
  RtspFrameSource source;
  std::string error;
  EXPECT_TRUE(source.Prepare(url, StreamLimits{}, nullptr, error)) << error;
  return source.Run(sink);
}

}  // namespace

TEST(CopyCapture, CameraFramesPlayAsTheyCame) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  // Parameter sets only in the session description: the writer gets them with each key frame.
  const struct {
    const char* codec;
    const char* probeName;
    const char* tag;
  } cases[] = {{"h264", "h264", "H264"}, {"h265", "hevc", "HEVC"}};
  for (const auto& c : cases) {
    testsupport::RtspCamera camera({"--codec", c.codec, "--size", "640x480", "--rate", "10",
                                    "--key-interval", "10", "--config-interval", "0", "--speed",
                                    "3"});
    const std::string file = dir.Path() + c.codec + ".avi";
    // At 10 frames a second with a key frame every 10, the file's key frames fall on frames 0, 10,
    // 20 and 30 of 35: four K and 31 _, above the 3 and 25 required below.
    CopySink sink(file, "Gate Nord", 35);
    // Only the camera's first frame holds the parameter sets; the file starts later.
    sink.skipKeys = 1;
    const EndInfo end = RunCopy(camera.Url(), sink);
    // Requested means the source ended because the sink asked it to stop.
    EXPECT_EQ(end.reason, EndReason::Requested) << end.detail;
    ASSERT_TRUE(sink.ok) << sink.error;
    ASSERT_TRUE(sink.Release()) << sink.error;
    // The sink took the codec text from the frame, which must be the AVI tag.
    EXPECT_EQ(sink.codec, c.tag);

    auto p = Probe(file);
    EXPECT_EQ(p["error"], "") << c.codec;
    EXPECT_EQ(p["codec_name"], c.probeName);
    EXPECT_EQ(p["codec_tag_string"], c.tag);
    EXPECT_EQ(p["width"], "640");
    EXPECT_EQ(p["height"], "480");
    EXPECT_EQ(p["r_frame_rate"], "10/1");
    EXPECT_EQ(p["nb_frames"], "35");
    EXPECT_EQ(p["nb_read_frames"], "35");
    EXPECT_EQ(p["title"], "Gate Nord");
    EXPECT_EQ(DecodeErrors(file), "") << c.codec;
    // The index holds the true key frames, the first frame among them.
    EXPECT_EQ(PacketFlags(file), sink.keys) << c.codec;
    ASSERT_FALSE(sink.keys.empty());
    EXPECT_EQ(sink.keys[0], 'K');
    EXPECT_GE(std::count(sink.keys.begin(), sink.keys.end(), 'K'), 3) << sink.keys;
    EXPECT_GE(std::count(sink.keys.begin(), sink.keys.end(), '_'), 25) << sink.keys;
  }
}

// Motion JPEG frames each stand alone, so all 12 are logged as K.
TEST(CopyCapture, JpegFramesAreStoredByteForByte) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  testsupport::RtspCamera camera({"--codec", "mjpeg", "--size", "320x240", "--speed", "5"});
  const std::string file = dir.Path() + "jpeg.avi";
  CopySink sink(file, "Hall", 12);
  const EndInfo end = RunCopy(camera.Url(), sink);
  EXPECT_EQ(end.reason, EndReason::Requested) << end.detail;
  ASSERT_TRUE(sink.Release()) << sink.error;
  EXPECT_EQ(sink.codec, "MJPG");
  EXPECT_EQ(sink.keys, std::string(12, 'K'));

  auto p = Probe(file);
  EXPECT_EQ(p["codec_name"], "mjpeg");
  EXPECT_EQ(p["nb_read_frames"], "12");
  EXPECT_EQ(p["width"], "320");
  EXPECT_EQ(DecodeErrors(file), "");
  // The frames ffmpeg reads out of the file without touching them are the camera's bytes.
  const std::string out = dir.Path() + "frames.mjpeg";
  std::string log;
  // ffmpeg copies the stored frames without decoding into one raw file, frame after frame, the
  // same layout as sink.sent.
  ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-c:v",
                                     "copy", "-f", "mjpeg", out},
                                    log),
            0)
      << log;
  const std::string stored = ReadFile(out);
  // Sizes first, then a plain equality, so a failure prints two numbers rather than the binary
  // contents.
  EXPECT_EQ(stored.size(), sink.sent.size());
  EXPECT_TRUE(stored == sink.sent) << "the stored frames differ from the camera's";
}

// The writer runs in a forked child that reports each flush over a pipe and is killed with
// SIGKILL, so no release or destructor runs; the file must play from what the flushes left.
TEST(CopyCapture, KilledWriterLeavesAPlayableFile) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  testsupport::RtspCamera camera({"--size", "640x480", "--rate", "10", "--key-interval", "10",
                                  "--config-interval", "0", "--speed", "3"});
  const std::string file = dir.Path() + "killed.avi";
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t pid = ::fork();
  // The child ends with _Exit so no atexit handler or static destructor of the copied test process
  // runs; 2 means Prepare failed, 3 that the pipe write failed, 4 that Run returned.
  if (pid == 0) {
    ::close(pipefd[0]);
    // A capture that never ends by itself, flushed every second as capture does.
    CopySink sink(file, "Yard", 1000000, 10);
    sink.onFlush = [&](std::int32_t frames) {
      const std::string line = std::to_string(frames) + "\n";
      if (::write(pipefd[1], line.data(), line.size()) < 0) std::_Exit(3);
    };
    auto wish = std::make_shared<DecodeWish>();
    wish->noPicture = true;  // nothing is shown: only the frames as sent are wanted
    RtspFrameSource source;
    std::string error;
    if (!source.Prepare(camera.Url(), StreamLimits{}, wish, error)) std::_Exit(2);
    source.Run(sink);
    std::_Exit(4);
  }
  ::close(pipefd[1]);
  int flushed = 0;
  std::string buffer;
  char chunk[64];
  ssize_t n;
  // Flush counts come in steps of 10, so the loop stops at the first count from 25 up, which is
  // 30; a child that exits early ends the loop with a smaller count and fails the check below.
  while (flushed < 25 && (n = ::read(pipefd[0], chunk, sizeof chunk)) > 0) {
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    // A read may hold part of a line or several lines; an unfinished line stays in buffer until
    // its newline arrives.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      flushed = std::atoi(buffer.substr(0, nl).c_str());
      buffer.erase(0, nl + 1);
    }
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(pipefd[0]);
  // The child must have died from the kill, not exited with one of its own codes.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_GE(flushed, 30);

  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["width"], "640");
  EXPECT_EQ(p["title"], "Yard");
  // The file must hold at least the frames flushed before the kill.
  EXPECT_GE(std::atoi(p["nb_frames"].c_str()), flushed);
  EXPECT_GE(std::atoi(p["nb_read_frames"].c_str()), flushed);
  EXPECT_EQ(DecodeErrors(file), "");
  const std::string flags = PacketFlags(file);
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags[0], 'K');
}

// Each case must fail with its own text, overwrite nothing, and still let AVI_Release succeed on
// whatever the failed create left.
TEST(CopyCapture, RefusesWhatItCannotStore) {
  testsupport::TempDir dir;
  const std::string existing = dir.Path() + "existing.avi";
  { std::ofstream(existing) << "x"; }
  const struct {
    const char* name;
    std::string file;
    std::string codec;
    int width, height, rate;
    std::string error;
  } cases[] = {
      {"a codec that is not a camera's", dir.Path() + "a.avi", "MP42", 64, 48, 10,
       "AVI_FileCreateStream exception: Compression is not supported for this type of data (not "
       "audio or video data)."},
      {"an existing file", existing, "H264", 64, 48, 10,
       "AVI_FileCreateStream exception: The AVI file exists and may not be overwritten."},
      {"another extension", dir.Path() + "b.mkv", "H264", 64, 48, 10,
       "AVI_FileCreateStream exception: An unknown AVI error occurred."},
      {"no size", dir.Path() + "c.avi", "HEVC", 0, 48, 10,
       "AVI_FileCreateStream exception: An unknown AVI error occurred."},
      {"no rate", dir.Path() + "d.avi", "MJPG", 64, 48, 0,
       "AVI_FileCreateStream exception: An unknown AVI error occurred."},
  };
  for (const auto& c : cases) {
    AVIFileRef f;
    AVIStreamRef s;
    std::string error;
    EXPECT_FALSE(AVI_FileCreateEncodedStream(c.file, c.codec, c.width, c.height, f, s, error, "X",
                                             c.rate, 1))
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_TRUE(AVI_Release(f, s, error)) << c.name;
  }
  // The existing file keeps its single byte.
  EXPECT_EQ(ReadFile(existing), "x");

  // A picture does not go into a stream of a camera's frames, nor a frame into no stream.
  AVIFileRef f;
  AVIStreamRef s;
  std::string error;
  ASSERT_TRUE(
      AVI_FileCreateEncodedStream(dir.Path() + "e.avi", "MJPG", 32, 24, f, s, error, "X", 10, 1))
      << error;
  std::int32_t index = 0, bytes = 0;
  // A stream made for a camera's frames accepts no picture.
  EXPECT_FALSE(AVI_AddFrame(f, s, recordingtest::Picture(32, 24, 0), index, bytes, error));
  EXPECT_EQ(error, "AVI_AddFrame exception: An unknown AVI error occurred.");
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_FALSE(AVI_AddEncodedFrame(nullptr, jpeg, sizeof jpeg, true, index, bytes, error));
  EXPECT_EQ(error, "AVI_AddEncodedFrame exception: An unknown AVI error occurred.");
  // A frame of zero bytes is accepted but not stored, so index stays 0; the next, 4-byte frame
  // makes it 1 with 4 bytes.
  EXPECT_TRUE(AVI_AddEncodedFrame(s, jpeg, 0, true, index, bytes, error)) << error;
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(AVI_AddEncodedFrame(s, jpeg, sizeof jpeg, true, index, bytes, error)) << error;
  EXPECT_EQ(index, 1);
  EXPECT_EQ(bytes, 4);
  EXPECT_TRUE(AVI_Release(f, s, error)) << error;
}
