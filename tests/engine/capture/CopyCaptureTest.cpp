// Capture files that keep a camera's own frames: the frames of the RTSP test camera written
// with the AVI writer alone and through a capture, checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/avi/AviFunctions.h"
#include "engine/capture/Capture.h"
#include "engine/session/CameraSession.h"
#include "engine/session/CameraStream.h"
#include "engine/source/RtspFrameSource.h"
#include "engine/thread/EventLoop.h"
#include "support/CameraFrames.h"
#include "support/RecordingTestHelpers.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using recordingtest::DecodeErrors;
using recordingtest::PacketFlags;
using recordingtest::Probe;
using recordingtest::ReadFile;

namespace {

#define REQUIRE_RTSP_CAMERA() \
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build")

// Writes the camera's frames straight into an AVI file with the AVI writer, from the first key
// frame on; flushes every flushEvery frames. The tests with it check the RTSP source and the
// writer together; the capture's own path (its feed and file rotation) is tested through
// Capture below.
class AviWriterSink : public FrameSink {
 public:
  AviWriterSink(std::string file, std::string name, std::size_t frames, std::size_t flushEvery = 0)
      : file_(std::move(file)), name_(std::move(name)), frames_(frames), flushEvery_(flushEvery) {}

  void Frame(const EncodedFrame& frame, Image*) override {
    if (!ok || (!avi && !frame.keyFrame)) return;
    if (!avi && skipKeys > 0) {
      --skipKeys;
      return;
    }
    if (!avi) {
      codec = frame.codec;
      ok = AVI_FileCreateEncodedStream(file_, frame.codec, frame.width, frame.height, avi, stream,
                                       error, name_, frame.rateNum > 0 ? frame.rateNum : 10,
                                       frame.rateDen > 0 ? frame.rateDen : 1);
      if (!ok) return;
    }
    std::int32_t bytes = 0;
    ok = AVI_AddEncodedFrame(stream, frame.data, frame.size, frame.keyFrame, index, bytes, error);
    if (!ok) return;
    keys += frame.keyFrame ? 'K' : '_';
    sent.append(reinterpret_cast<const char*>(frame.data), frame.size);
    if (flushEvery_ > 0 && static_cast<std::size_t>(index) % flushEvery_ == 0) {
      ok = AVI_Flush(avi, error);
      if (onFlush) onFlush(index);
    }
    if (static_cast<std::size_t>(index) >= frames_) stop = true;
  }
  bool StopRequested() const override { return stop || !ok; }

  bool Release() { return AVI_Release(avi, stream, error); }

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

// A frame kept beyond the sink's call.
struct KeptFrame {
  std::string codec, bytes;
  bool key = false;
  int width = 0, height = 0, rateNum = 0, rateDen = 0;
  EncodedFrame View() const {
    EncodedFrame f;
    f.codec = codec;
    f.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    f.size = bytes.size();
    f.keyFrame = key;
    f.width = width;
    f.height = height;
    f.rateNum = rateNum;
    f.rateDen = rateDen;
    return f;
  }
};

// Keeps the camera's frames from its first key frame on.
class KeepSink : public FrameSink {
 public:
  explicit KeepSink(std::size_t count) : count_(count) {}
  void Frame(const EncodedFrame& frame, Image*) override {
    if (frames.empty() && !frame.keyFrame) return;
    frames.push_back({frame.codec,
                      std::string(reinterpret_cast<const char*>(frame.data), frame.size),
                      frame.keyFrame, frame.width, frame.height, frame.rateNum, frame.rateDen});
  }
  bool StopRequested() const override { return frames.size() >= count_; }
  std::vector<KeptFrame> frames;

 private:
  std::size_t count_;
};

// A capture of the camera's frames as the session owns one; the test hands it the frames and
// calls the one-second tick itself.
struct CopyRig : Capture::Listener {
  std::shared_ptr<EventLoop> loop = std::make_shared<EventLoop>();
  std::vector<std::string> opened, errors;
  std::vector<std::pair<std::string, std::int64_t>> closed;
  Capture capture{loop, this};

  const Image& CapturePicture() override {
    // The camera's frames are written, never the picture.
    ADD_FAILURE() << "a copy capture asked for the picture";
    static const Image none;
    return none;
  }
  void OnFrameError(const std::string& t) override { errors.push_back(t); }
  void OnCaptureError(const std::string& t) override { errors.push_back(t); }
  void OnFileOpened(const std::string& f) override { opened.push_back(f); }
  void OnFileClosed(const std::string& f, std::int64_t n) override { closed.emplace_back(f, n); }

  bool Start(const std::string& folder, std::int32_t maxFileSize = 2000000000) {
    TCaptureParamsRec params;
    params.folder = folder;
    params.captureName = "cap100";
    params.streamName = "Gate Nord";
    params.codec = Capture::kCopyCodec;
    params.framesPerSecond = 8;
    params.secondsDivisor = 1;
    params.maxDuration = 60000;
    params.maxFileSize = maxFileSize;
    const CaptureStartResult r = capture.StartCapture(params);
    EXPECT_TRUE(r.compressed);
    EXPECT_EQ(r.errorText, "");
    return r.started;
  }
  void Feed(const std::vector<KeptFrame>& frames, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) capture.CameraFrame(frames[i].View());
  }
};

EndInfo RunCopy(const std::string& url, AviWriterSink& sink) {
  RtspFrameSource source;
  std::string error;
  EXPECT_TRUE(source.Prepare(url, StreamLimits{}, nullptr, error)) << error;
  return source.Run(sink);
}

}  // namespace

TEST(AviWriterOfCameraFrames, H264AndHevcFramesPlayAsTheyCame) {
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
    AviWriterSink sink(file, "Gate Nord", 35);
    // Only the camera's first frame holds the parameter sets; the file starts later.
    sink.skipKeys = 1;
    const EndInfo end = RunCopy(camera.Url(), sink);
    EXPECT_EQ(end.reason, EndReason::Requested) << end.detail;
    ASSERT_TRUE(sink.ok) << sink.error;
    ASSERT_TRUE(sink.Release()) << sink.error;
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

TEST(AviWriterOfCameraFrames, JpegFramesAreStoredByteForByte) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  testsupport::RtspCamera camera({"--codec", "mjpeg", "--size", "320x240", "--speed", "5"});
  const std::string file = dir.Path() + "jpeg.avi";
  AviWriterSink sink(file, "Hall", 12);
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
  ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-c:v",
                                     "copy", "-f", "mjpeg", out},
                                    log),
            0)
      << log;
  const std::string stored = ReadFile(out);
  EXPECT_EQ(stored.size(), sink.sent.size());
  EXPECT_TRUE(stored == sink.sent) << "the stored frames differ from the camera's";
}

TEST(AviWriterOfCameraFrames, KilledWriterLeavesAPlayableFile) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  testsupport::RtspCamera camera({"--size", "640x480", "--rate", "10", "--key-interval", "10",
                                  "--config-interval", "0", "--speed", "3"});
  const std::string file = dir.Path() + "killed.avi";
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    // A capture that never ends by itself, flushed every second as capture does.
    AviWriterSink sink(file, "Yard", 1000000, 10);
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
  while (flushed < 25 && (n = ::read(pipefd[0], chunk, sizeof chunk)) > 0) {
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      flushed = std::atoi(buffer.substr(0, nl).c_str());
      buffer.erase(0, nl + 1);
    }
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(pipefd[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  ASSERT_GE(flushed, 30);

  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["width"], "640");
  EXPECT_EQ(p["title"], "Yard");
  EXPECT_GE(std::atoi(p["nb_frames"].c_str()), flushed);
  EXPECT_GE(std::atoi(p["nb_read_frames"].c_str()), flushed);
  EXPECT_EQ(DecodeErrors(file), "");
  const std::string flags = PacketFlags(file);
  ASSERT_FALSE(flags.empty());
  EXPECT_EQ(flags[0], 'K');
}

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
  EXPECT_EQ(ReadFile(existing), "x");

  // A picture does not go into a stream of a camera's frames, nor a frame into no stream.
  AVIFileRef f;
  AVIStreamRef s;
  std::string error;
  ASSERT_TRUE(
      AVI_FileCreateEncodedStream(dir.Path() + "e.avi", "MJPG", 32, 24, f, s, error, "X", 10, 1))
      << error;
  std::int32_t index = 0, bytes = 0;
  EXPECT_FALSE(AVI_AddFrame(s, recordingtest::Picture(32, 24, 0), index, bytes, error));
  EXPECT_EQ(error, "AVI_AddFrame exception: An unknown AVI error occurred.");
  const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
  EXPECT_FALSE(AVI_AddEncodedFrame(nullptr, jpeg, sizeof jpeg, true, index, bytes, error));
  EXPECT_EQ(error, "AVI_AddEncodedFrame exception: An unknown AVI error occurred.");
  EXPECT_TRUE(AVI_AddEncodedFrame(s, jpeg, 0, true, index, bytes, error)) << error;
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(AVI_AddEncodedFrame(s, jpeg, sizeof jpeg, true, index, bytes, error)) << error;
  EXPECT_EQ(index, 1);
  EXPECT_EQ(bytes, 4);
  EXPECT_TRUE(AVI_Release(f, s, error)) << error;
}

// A file starts only with a key frame: the first one, the one after a rotation is due (the old
// file takes the frames until then), and after the camera was away.
TEST(CopyCapture, EveryFileStartsWithAKeyFrame) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  std::vector<KeptFrame> f;
  {
    testsupport::RtspCamera camera({"--size", "640x480", "--rate", "10", "--key-interval", "10",
                                    "--config-interval", "0", "--speed", "3"});
    KeepSink sink(40);
    RtspFrameSource source;
    std::string error;
    ASSERT_TRUE(source.Prepare(camera.Url(), StreamLimits{}, nullptr, error)) << error;
    source.Run(sink);
    f = std::move(sink.frames);
  }
  ASSERT_EQ(f.size(), 40u);
  std::string keys;
  for (const auto& k : f) keys += k.key ? 'K' : '_';
  ASSERT_EQ(keys, "K_________K_________K_________K_________");

  CopyRig rig;
  ASSERT_TRUE(rig.Start(dir.Path()));
  EXPECT_TRUE(rig.capture.IsCapturing());
  rig.Feed(f, 1, 10);  // no key frame yet: nothing to start a file with
  EXPECT_TRUE(rig.opened.empty());
  EXPECT_FALSE(rig.capture.HasOpenFile());
  rig.capture.SecondTick();  // a tick without a file does nothing
  rig.Feed(f, 10, 15);
  ASSERT_EQ(rig.opened, std::vector<std::string>{dir.Path() + "cap100-a.avi"});
  EXPECT_EQ(rig.capture.FrameIndex(), 5);
  // The duration limit (one minute) is reached; the frames up to the next key frame still go
  // into the first file, the key frame starts the second.
  for (int s = 0; s < 60; ++s) rig.capture.SecondTick();
  rig.Feed(f, 15, 20);
  EXPECT_EQ(rig.opened.size(), 1u);
  EXPECT_EQ(rig.capture.FrameIndex(), 10);
  rig.Feed(f, 20, 25);
  ASSERT_EQ(rig.opened.size(), 2u);
  EXPECT_EQ(rig.opened[1], dir.Path() + "cap100-b.avi");
  ASSERT_EQ(rig.closed.size(), 1u);
  EXPECT_EQ(rig.closed[0].second, 10);
  // The camera goes away and comes back in the middle of a group of pictures: its frames
  // before the next key frame cannot be decoded and are left out.
  rig.capture.SetPaused(true);
  rig.capture.SecondTick();
  rig.Feed(f, 25, 30);
  EXPECT_EQ(rig.capture.FrameIndex(), 5);
  rig.Feed(f, 30, 35);
  rig.capture.SetPaused(false);
  rig.Feed(f, 35, 37);
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  EXPECT_EQ(rig.errors, std::vector<std::string>{});
  ASSERT_EQ(rig.closed.size(), 2u);
  EXPECT_EQ(rig.closed[1].second, 12);

  const struct {
    std::string file, flags;
  } files[] = {{dir.Path() + "cap100-a.avi", "K_________"},
               {dir.Path() + "cap100-b.avi", "K____K______"}};
  for (const auto& c : files) {
    auto p = Probe(c.file);
    EXPECT_EQ(p["error"], "") << c.file;
    EXPECT_EQ(p["codec_name"], "h264") << c.file;
    EXPECT_EQ(p["width"], "640");
    EXPECT_EQ(p["height"], "480");
    EXPECT_EQ(p["r_frame_rate"], "10/1");
    EXPECT_EQ(p["nb_read_frames"], std::to_string(c.flags.size())) << c.file;
    EXPECT_EQ(p["title"], "Gate Nord");
    EXPECT_EQ(PacketFlags(c.file), c.flags) << c.file;
    EXPECT_EQ(DecodeErrors(c.file), "") << c.file;
  }
}

// JPEGs that nothing decoded (no picture is shown) carry their size in their own header; a
// stream that states no rate gets 10 frames a second.
TEST(CopyCapture, UndecodedJpegsTakeTheirSizeFromTheirHeader) {
  testsupport::TempDir dir;
  const std::string made = dir.Path() + "made.mjpg";
  std::string out;
  ASSERT_TRUE(testsupport::MakeFrames(made, "352x288", 4, out)) << out;
  const std::string all = ReadFile(made);
  std::vector<KeptFrame> jpegs;
  for (const std::string& jpeg : testsupport::JpegsIn(all))
    jpegs.push_back({"MJPG", jpeg, true, 0, 0, 0, 0});
  ASSERT_EQ(jpegs.size(), 4u);

  CopyRig rig;
  ASSERT_TRUE(rig.Start(dir.Path()));
  rig.Feed(jpegs, 0, 4);
  rig.Feed(jpegs, 0, 4);
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  const std::string file = dir.Path() + "cap100-a.avi";
  auto p = Probe(file);
  EXPECT_EQ(p["codec_name"], "mjpeg");
  EXPECT_EQ(p["width"], "352");
  EXPECT_EQ(p["height"], "288");
  EXPECT_EQ(p["r_frame_rate"], "10/1");
  EXPECT_EQ(p["nb_read_frames"], "8");
  EXPECT_EQ(PacketFlags(file), "KKKKKKKK");
  EXPECT_EQ(DecodeErrors(file), "");
  const std::string copied = dir.Path() + "copied.mjpeg";
  ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-c:v",
                                     "copy", "-f", "mjpeg", copied},
                                    out),
            0)
      << out;
  EXPECT_TRUE(ReadFile(copied) == all + all) << "the stored frames differ from the camera's";
}

// A session feeds its copy capture; a camera that is away and comes back goes on into the same
// file at its next key frame.
TEST(CopyCapture, GoesOnIntoTheSameFileAtAKeyFrameAfterTheCameraWasAway) {
  REQUIRE_RTSP_CAMERA();
  using namespace std::chrono_literals;
  testsupport::TempDir dir;
  const testsupport::ReservedPort port;
  const std::vector<std::string> options = {"--port",  port.Text(), "--size",         "320x240",
                                            "--rate",  "10",        "--key-interval", "20",
                                            "--speed", "3"};
  auto camera = std::make_unique<testsupport::RtspCamera>(options);
  auto loop = std::make_shared<EventLoop>();
  struct Events : CameraSession::Listener {
    void OnStatus(SessionStatus status) override { statuses.push_back(status); }
    void OnEncodedFrame(const EncodedFrame& f) override {
      if (session->IsCapturing()) received += f.keyFrame ? 'K' : '_';
    }
    void OnFileOpened(const std::string& f) override { opened.push_back(f); }
    const CameraSession* session = nullptr;
    std::vector<SessionStatus> statuses;
    std::string received;  // K or _ for every frame the camera sent while capturing
    std::vector<std::string> opened;
  } events;
  CameraSession session(loop, CameraSession::Options{}, &events);
  events.session = &session;
  const std::string& received = events.received;
  const std::vector<std::string>& opened = events.opened;
  std::string error;
  ASSERT_TRUE(session.Reconnect(camera->Url(), error)) << error;
  ASSERT_TRUE(loop->RunUntil([&] { return session.CanCapture(); }, 15s));
  TCaptureParamsRec params;
  params.folder = dir.Path();
  params.captureName = "cap100";
  params.streamName = "Gate";
  params.codec = Capture::kCopyCodec;
  params.maxDuration = 1800000;
  params.maxFileSize = 2000000000;
  const CaptureStartResult started = session.StartCapture(params);
  ASSERT_TRUE(started) << started.errorText;
  Capture& capture = session.CaptureEngine();
  ASSERT_TRUE(loop->RunUntil([&] { return capture.FrameIndex() >= 25; }, 15s));

  camera.reset();  // killed
  ASSERT_TRUE(loop->RunUntil([&] { return session.IsReconnecting(); }, 10s));
  const std::int32_t before = capture.FrameIndex();
  const std::size_t receivedBefore = received.size();
  loop->RunFor(1500ms);
  EXPECT_EQ(capture.FrameIndex(), before);
  camera = std::make_unique<testsupport::RtspCamera>(options);
  ASSERT_TRUE(loop->RunUntil([&] { return capture.FrameIndex() >= before + 25; }, 20s));
  ASSERT_TRUE(session.StopCapture(error, true)) << error;
  const std::int32_t written = capture.FrameIndex();
  session.Disconnect();

  EXPECT_EQ(opened, std::vector<std::string>{dir.Path() + "cap100-a.avi"});
  const std::string file = dir.Path() + "cap100-a.avi";
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["nb_read_frames"], std::to_string(written));
  EXPECT_EQ(DecodeErrors(file), "");
  // What was written: the camera's frames from its first key frame on and, after it came
  // back, from its first key frame on again.
  const std::string afterOutage = received.substr(receivedBefore);
  std::string expected = received.substr(0, receivedBefore);
  expected = expected.substr(expected.find('K'));
  ASSERT_NE(afterOutage.find('K'), std::string::npos);
  expected += afterOutage.substr(afterOutage.find('K'));
  EXPECT_EQ(PacketFlags(file), expected);
  EXPECT_EQ(PacketFlags(file)[static_cast<std::size_t>(before)], 'K');
}

// The size budget is checked before every frame, and the next file still starts on a key frame:
// a file passes its limit by one group of pictures at most.
TEST(CopyCapture, AFilePassesItsSizeLimitByOneGroupOfPicturesAtMost) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  std::vector<KeptFrame> f;
  {
    // Noise at a high bit rate: large frames, so that the limit is reached soon.
    testsupport::RtspCamera camera({"--size", "640x480", "--rate", "10", "--key-interval", "10",
                                    "--pattern", "snow", "--bitrate", "20000"});
    KeepSink sink(40);
    RtspFrameSource source;
    std::string error;
    ASSERT_TRUE(source.Prepare(camera.Url(), StreamLimits{}, nullptr, error)) << error;
    source.Run(sink);
    f = std::move(sink.frames);
  }
  ASSERT_EQ(f.size(), 40u);
  // The most a group of pictures takes in the file: its chunks and their index entries.
  std::uint64_t group = 0, largestGroup = 0, round = 0;
  for (const auto& k : f) {
    if (k.key) group = 0;
    group += 8 + k.bytes.size() + 1 + 24;
    largestGroup = std::max(largestGroup, group);
    round += k.bytes.size();
  }
  const std::uint64_t limit = 50000000;
  CopyRig rig;
  ASSERT_TRUE(rig.Start(dir.Path(), static_cast<std::int32_t>(limit)));
  // The camera's 40 frames again and again (each round begins with a key frame), no tick.
  for (std::uint64_t fed = 0; rig.opened.size() < 2 && fed < 2 * limit; fed += round)
    rig.Feed(f, 0, f.size());
  std::string error;
  ASSERT_TRUE(rig.capture.StopCapture(error, true)) << error;
  ASSERT_EQ(rig.opened.size(), 2u);
  const std::string a = dir.Path() + "cap100-a.avi";
  const auto size = std::filesystem::file_size(a);
  EXPECT_GE(size, limit);
  EXPECT_LE(size, limit + largestGroup + 64) << "largest group " << largestGroup;
  EXPECT_EQ(Probe(a)["nb_read_frames"], std::to_string(rig.closed[0].second));
  EXPECT_EQ(PacketFlags(dir.Path() + "cap100-b.avi").substr(0, 1), "K");
  EXPECT_EQ(rig.errors, std::vector<std::string>{});
}
