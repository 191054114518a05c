// Motion detection figures. The detector per picture against the grey decode that feeds it (both
// per camera and frame, same run); the grey picture of a 1080p JPEG camera (luma at 1/8 DCT
// scale) against TurboJPEG's own decode of the same to grey, and against a full colour decode;
// for a 1080p H.264 camera, the RTSP source making only grey pictures (every frame decoded in
// full, its luma halved) against ffmpeg decoding the same stream to nothing. And the events of
// the simulator's scripted scene: the two-minute script (how many events, how many false) and
// ten minutes of the still, noisy scene (every event is false).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camsim/MotionScene.h"
#include "engine/codec/JpegCodec.h"
#include "engine/codec/JpegGreyDecoder.h"
#include "engine/motion/MotionDetector.h"
#include "engine/source/RtspFrameSource.h"
#ifdef VISTRELON_HAVE_RTSPCAM
#include "BenchRtspCamera.h"
#endif

using namespace vistrelon;

namespace {

// Camera JPEGs of the scripted scene (a figure crossing from the 2nd second), 10 a second.
const std::vector<std::vector<std::uint8_t>>& SceneJpegs(int width, int height) {
  static std::vector<std::vector<std::uint8_t>> jpegs;
  static int madeWidth = 0;
  if (madeWidth != width) {
    jpegs.clear();
    camsim::MotionScript script;
    std::string error;
    camsim::MotionScript::Parse("cross=2-5", script, error);
    camsim::MotionScene scene(width, height, script);
    Image picture;
    for (int i = 0; i < 60; ++i) {
      scene.Render(i / 10.0, static_cast<std::uint64_t>(i), picture);
      std::vector<std::uint8_t> jpeg;
      EncodeJpeg(picture, 80, jpeg, error);
      jpegs.push_back(std::move(jpeg));
    }
    madeWidth = width;
  }
  return jpegs;
}

std::vector<GreyPicture> SceneGreys(int width, int height) {
  std::vector<GreyPicture> greys;
  JpegGreyDecoder decoder;
  std::string error;
  for (const auto& jpeg : SceneJpegs(width, height)) {
    greys.emplace_back();
    decoder.Decode(jpeg.data(), jpeg.size(), greys.back(), error);
  }
  return greys;
}

// Arguments: the camera's width and height (the grey picture is 240 x 135 for 1920 x 1080,
// 320 x 180 for 1280 x 720).
void BM_DetectorPerPicture(benchmark::State& state) {
  const auto greys = SceneGreys(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  MotionDetector detector(MotionSettings{});
  std::int64_t t = 0;
  std::size_t i = 0;
  int events = 0;
  double peak = 0;
  for (auto _ : state) {
    const MotionDecision d = detector.Feed(greys[i], t);
    events += d.started;
    peak = std::max(peak, d.changedPercent);
    benchmark::DoNotOptimize(d);
    t += 100;
    if (++i == greys.size()) i = 0;
  }
  state.counters["grey_w"] = greys[0].width;
  // Events of the figure crossing every 6 s of the loop: work as in real use.
  state.counters["events"] = events;
  state.counters["peak_area"] = peak;
}
BENCHMARK(BM_DetectorPerPicture)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Unit(benchmark::kMicrosecond);

// The grey picture of the camera's JPEG as the HTTP source makes it.
void BM_GreyFromJpeg(benchmark::State& state) {
  const auto& jpegs =
      SceneJpegs(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  JpegGreyDecoder decoder;
  GreyPicture grey;
  std::string error;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!decoder.Decode(jpegs[i].data(), jpegs[i].size(), grey, error))
      state.SkipWithError("decode");
    if (++i == jpegs.size()) i = 0;
  }
  state.counters["grey_w"] = grey.width;
}
BENCHMARK(BM_GreyFromJpeg)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Args({640, 360})
    ->Unit(benchmark::kMicrosecond);

// Reference: TurboJPEG decoding the same JPEGs to grey at the same scale, accurate DCT.
void BM_GreyFromJpegTurboJpeg(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto& jpegs = SceneJpegs(width, height);
  tjhandle handle = tjInitDecompress();
  const int halvings = GreyHalvings(width);
  const int w = (width + (1 << halvings) - 1) >> halvings;
  const int h = (height + (1 << halvings) - 1) >> halvings;
  std::vector<unsigned char> out(static_cast<std::size_t>(w) * h);
  std::size_t i = 0;
  for (auto _ : state) {
    if (tjDecompress2(handle, jpegs[i].data(), static_cast<unsigned long>(jpegs[i].size()),
                      out.data(), w, 0, h, TJPF_GRAY, TJFLAG_ACCURATEDCT) != 0)
      state.SkipWithError("decode");
    if (++i == jpegs.size()) i = 0;
  }
  tjDestroy(handle);
  state.counters["grey_w"] = w;
}
BENCHMARK(BM_GreyFromJpegTurboJpeg)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Unit(benchmark::kMicrosecond);

// For comparison: the full colour decode a tile at full size would cost.
void BM_FullColourDecode(benchmark::State& state) {
  const auto& jpegs =
      SceneJpegs(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  JpegDecoder decoder;
  Image picture;
  std::string error;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!decoder.Decode(jpegs[i].data(), jpegs[i].size(), picture, error))
      state.SkipWithError("decode");
    if (++i == jpegs.size()) i = 0;
  }
}
BENCHMARK(BM_FullColourDecode)->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

struct Tally {
  int events = 0;
  std::vector<std::int64_t> starts;
};

// The scene's pictures at the script's times as a JPEG camera gives them to the detector:
// rendered, encoded at quality 80, decoded to grey at 1/8 scale.
Tally RunScene(const std::string& text, const std::string& zones, int seconds, int fps) {
  camsim::MotionScript script;
  std::string error;
  if (!camsim::MotionScript::Parse(text, script, error)) throw std::runtime_error(error);
  camsim::MotionScene scene(1920, 1080, script, 5);
  MotionSettings settings;
  settings.zones = zones;
  MotionDetector detector(settings);
  JpegGreyDecoder decoder;
  Image picture;
  GreyPicture grey;
  std::vector<std::uint8_t> jpeg;
  Tally tally;
  for (int i = 0; i <= seconds * fps; ++i) {
    const std::int64_t t = static_cast<std::int64_t>(i) * 1000 / fps;
    scene.Render(t / 1000.0, static_cast<std::uint64_t>(i), picture);
    EncodeJpeg(picture, 80, jpeg, error);
    decoder.Decode(jpeg.data(), jpeg.size(), grey, error);
    const MotionDecision d = detector.Feed(grey, t);
    if (d.started) {
      ++tally.events;
      tally.starts.push_back(d.eventStartMs);
    }
  }
  return tally;
}

// Crossings seen at 10, 40 and 100 s (the last in the night's noise), one at 85 s inside
// masked cells, the brightness step at 60 s, the night from 70 s. False: every event that does
// not start within 1 s of a seen crossing, and every seen crossing beyond the first event.
void BM_EventsTwoMinuteScript(benchmark::State& state) {
  std::string zones(144, '0');
  for (int i = 0; i < 48; ++i) zones[i] = '1';
  Tally tally;
  for (auto _ : state)
    tally = RunScene("cross=10-14,40-43,85-89@0.2,100-104;bright=60;night=70", zones, 120,
                     static_cast<int>(state.range(0)));
  int matched = 0;
  for (std::int64_t crossing : {10000, 40000, 100000}) {
    int n = 0;
    for (std::int64_t s : tally.starts) n += s >= crossing - 1000 && s <= crossing + 1000;
    matched += n == 1;
  }
  state.counters["events"] = tally.events;
  state.counters["crossings_found"] = matched;
  state.counters["false_events"] = tally.events - matched;
}
BENCHMARK(BM_EventsTwoMinuteScript)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

// Ten minutes of the still scene, its night noise from the fifth minute: every event is false.
void BM_EventsTenMinutesStill(benchmark::State& state) {
  Tally tally;
  for (auto _ : state) tally = RunScene("night=300", "", 600, 5);
  state.counters["false_events"] = tally.events;
}
BENCHMARK(BM_EventsTenMinutesStill)->Iterations(1)->Unit(benchmark::kSecond);

#ifdef VISTRELON_HAVE_RTSPCAM
double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class GreySink : public FrameSink {
 public:
  explicit GreySink(int frames) : frames_(frames) {}
  void Frame(const EncodedFrame& frame, Image* picture) override {
    if (frame.grey) ++greys;
    if (picture) ++pictures;
    if (++count >= frames_) stop = true;
  }
  bool StopRequested() const override { return stop.load(); }
  int count = 0;
  int greys = 0;
  int pictures = 0;
  std::atomic<bool> stop{false};

 private:
  int frames_;
};

// CPU seconds of this process while the source makes only grey pictures of the frames.
double GreySourceCpu(const std::string& url, int frames) {
  auto wish = std::make_shared<DecodeWish>();
  wish->noPicture = true;
  wish->grey = true;
  RtspFrameSource source;
  std::string error;
  if (!source.Prepare(url, StreamLimits{}, wish, error)) throw std::runtime_error(error);
  GreySink sink(frames);
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const EndInfo end = source.Run(sink);
  ::getrusage(RUSAGE_SELF, &after);
  if (end.reason != EndReason::Requested || sink.greys < frames - 2 || sink.pictures != 0)
    throw std::runtime_error("the source ended early or made pictures: " + end.detail);
  return CpuSeconds(after) - CpuSeconds(before);
}

double FfmpegCpu(const std::string& url, int frames) {
  const std::string count = std::to_string(frames);
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error",     "-rtsp_transport",
                                   "tcp",    "-i",       url,  "-frames:v", count,
                                   "-f",     "null",     "-"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp("ffmpeg", argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
  return CpuSeconds(usage);
}

// CPU per frame, the difference of a short and a long run over the difference in frames, so
// that start-up, connecting and probing drop out (as bench_rtsp).
void BM_GreyFromH264(benchmark::State& state) {
  constexpr int kShort = 50, kLong = 300;
  BenchRtspCamera camera(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 50);
  double ours = 0, ffmpeg = 0;
  for (auto _ : state) {
    const double ffShort = FfmpegCpu(camera.Url(), kShort);
    const double ffLong = FfmpegCpu(camera.Url(), kLong);
    const double ourShort = GreySourceCpu(camera.Url(), kShort);
    const double ourLong = GreySourceCpu(camera.Url(), kLong);
    ffmpeg = (ffLong - ffShort) / (kLong - kShort);
    ours = (ourLong - ourShort) / (kLong - kShort);
    state.SetIterationTime(ours * kLong);
  }
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["ffmpeg_ms"] = ffmpeg * 1e3;
  state.counters["ratio"] = ffmpeg > 0 ? ours / ffmpeg : 0;
}
BENCHMARK(BM_GreyFromH264)
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
