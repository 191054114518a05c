// CPU per decoded frame of the RTSP source against ffmpeg decoding the same camera, both
// measured in the same run against the RTSP test camera (H.264, 25 frames per second, a moving
// picture). Each side is measured twice, for a short and a long run, and the difference is
// divided by the difference in frames, so that start-up (process start, connecting, probing)
// drops out. Two references: ffmpeg decoding to nothing (`-f null -`, the figure to meet), and
// ffmpeg making the same pictures as the source (scaled, B,G,R) with its own filters.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRtspCamera.h"
#include "engine/session/CameraStream.h"
#include "engine/source/RtspFrameSource.h"

using namespace vistrelon;

namespace {

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class CountingSink : public FrameSink {
 public:
  explicit CountingSink(int frames) : frames_(frames) {}
  void Frame(const EncodedFrame&, Image* picture) override {
    if (picture) ++pictures;
    if (++count >= frames_) stop = true;
  }
  bool StopRequested() const override { return stop.load(); }
  int count = 0;
  int pictures = 0;
  std::atomic<bool> stop{false};

 private:
  int frames_;
};

// CPU seconds of this process while the source decodes the given number of frames.
double SourceCpu(const std::string& url, int frames, int wishWidth, int wishHeight) {
  auto wish = std::make_shared<DecodeWish>();
  wish->width = wishWidth;
  wish->height = wishHeight;
  RtspFrameSource source;
  std::string error;
  if (!source.Prepare(url, StreamLimits{}, wish, error)) throw std::runtime_error(error);
  CountingSink sink(frames);
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const EndInfo end = source.Run(sink);
  ::getrusage(RUSAGE_SELF, &after);
  if (end.reason != EndReason::Requested || sink.pictures != frames)
    throw std::runtime_error("the source ended early: " + end.detail);
  return CpuSeconds(after) - CpuSeconds(before);
}

// CPU seconds (all threads) of `ffmpeg -rtsp_transport tcp -i URL -f null -` for the given
// number of frames; with a filter (for pictures like ours: B,G,R at a size), `-vf FILTER` too.
double FfmpegCpu(const std::string& url, int frames, const std::string& filter = {}) {
  const std::string count = std::to_string(frames);
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error",     "-rtsp_transport",
                                   "tcp",    "-i",       url,  "-frames:v", count};
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  args.insert(args.end(), {"-f", "null", "-"});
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

constexpr int kShort = 50;
constexpr int kLong = 300;

// Arguments: camera width, height; the tile size the picture is wished at (0: full size).
void BM_RtspH264CpuPerFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int tileWidth = static_cast<int>(state.range(2));
  const int tileHeight = static_cast<int>(state.range(3));
  BenchRtspCamera camera(width, height, 50);
  const std::string filter = "scale=" + std::to_string(tileWidth > 0 ? tileWidth : width) + ":" +
                             std::to_string(tileHeight > 0 ? tileHeight : height) + ",format=bgr24";
  double ours = 0, ffmpeg = 0, ffmpegBgr = 0;
  for (auto _ : state) {
    const double ffShort = FfmpegCpu(camera.Url(), kShort);
    const double ffLong = FfmpegCpu(camera.Url(), kLong);
    const double bgrShort = FfmpegCpu(camera.Url(), kShort, filter);
    const double bgrLong = FfmpegCpu(camera.Url(), kLong, filter);
    const double ourShort = SourceCpu(camera.Url(), kShort, tileWidth, tileHeight);
    const double ourLong = SourceCpu(camera.Url(), kLong, tileWidth, tileHeight);
    ffmpeg = (ffLong - ffShort) / (kLong - kShort);
    ffmpegBgr = (bgrLong - bgrShort) / (kLong - kShort);
    ours = (ourLong - ourShort) / (kLong - kShort);
    state.SetIterationTime(ours * kLong);
  }
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["ffmpeg_ms"] = ffmpeg * 1e3;
  state.counters["ratio"] = ffmpeg > 0 ? ours / ffmpeg : 0;
  // The same pictures from ffmpeg: decoded, scaled and converted to B,G,R with its filters.
  state.counters["ffmpeg_bgr_ms"] = ffmpegBgr * 1e3;
  state.counters["ratio_bgr"] = ffmpegBgr > 0 ? ours / ffmpegBgr : 0;
}
BENCHMARK(BM_RtspH264CpuPerFrame)
    ->ArgNames({"w", "h", "tile_w", "tile_h"})
    ->Args({640, 480, 0, 0})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 480, 270})
    ->Args({1920, 1080, 1270, 990})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
