// What a capture costs on top of viewing an RTSP camera: CPU of this process (reader thread
// decoding at full size, capture on the owner thread) per camera frame while a CameraSession
// shows the RTSP test camera (H.264, 25 frames per second, a moving picture) alone, with a
// capture that keeps the camera's frames ("copy") and with an MP42 capture at the viewer's
// highest rate (15/1). The three are measured in turn, twice, in the same run; the camera runs
// in its own process and is not counted.
//
// Usage: bench_copy_capture [FRAMES]  (frames measured per run, default 250)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchRtspCamera.h"
#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"

using namespace vistrelon;

namespace {

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU milliseconds per camera frame while the session shows the camera, with a capture of the
// codec when it is not empty.
double MsPerFrame(const std::string& url, const std::string& codec, const std::string& folder,
                  int frames) {
  auto loop = std::make_shared<EventLoop>();
  CameraSession session(loop, CameraSession::Options{}, nullptr);
  std::string error;
  if (!session.Reconnect(url, error)) throw std::runtime_error(error);
  const auto limit = std::chrono::seconds(30);
  if (!loop->RunUntil([&] { return session.PicturesShown() >= 25; }, limit))
    throw std::runtime_error("no pictures from the camera");
  if (!codec.empty()) {
    TCaptureParamsRec params;
    params.folder = folder;
    params.captureName = "cap100";
    params.streamName = "Bench";
    params.codec = codec;
    params.quality = 5000;
    params.framesPerSecond = 15;
    params.secondsDivisor = 1;
    params.maxDuration = 1800000;
    params.maxFileSize = 2000000000;
    const CaptureStartResult started = session.StartCapture(params);
    if (!started) throw std::runtime_error(started.errorText);
    // A copy capture opens its file at the camera's next key frame.
    if (!loop->RunUntil([&] { return session.CaptureEngine().HasOpenFile(); }, limit))
      throw std::runtime_error("the capture did not open its file");
  }
  const std::uint64_t first = session.PicturesShown();
  const std::int32_t written = session.CaptureEngine().FrameIndex();
  const double before = CpuSeconds();
  if (!loop->RunUntil(
          [&] { return session.PicturesShown() >= first + static_cast<std::uint64_t>(frames); },
          std::chrono::seconds(frames)))
    throw std::runtime_error("the camera stopped sending");
  const double cpu = CpuSeconds() - before;
  if (codec == Capture::kCopyCodec && session.CaptureEngine().FrameIndex() - written < frames)
    throw std::runtime_error("the copy capture left frames out");
  if (!session.StopCapture(error, false)) throw std::runtime_error(error);
  session.Disconnect();
  return cpu * 1000.0 / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 250;
  if (frames < 25) {
    std::fprintf(stderr, "usage: bench_copy_capture [FRAMES >= 25]\n");
    return 2;
  }
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("copy-bench-" + std::to_string(::getpid())))
          .string() +
      "/";
  try {
    std::printf("%-10s %12s %22s %22s\n", "camera", "view ms/fr", "+copy ms/fr (ratio)",
                "+MP42 ms/fr (ratio)");
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
      BenchRtspCamera camera(width, height, 25);
      double view = 0, copy = 0, mp42 = 0;
      for (int round = 0; round < 2; ++round) {
        view += MsPerFrame(camera.Url(), "", folder, frames);
        copy += MsPerFrame(camera.Url(), Capture::kCopyCodec, folder, frames);
        mp42 += MsPerFrame(camera.Url(), "MP42", folder, frames);
        std::filesystem::remove_all(folder);
      }
      std::printf("%4dx%-5d %12.3f %14.3f (%5.3f) %14.3f (%5.3f)\n", width, height, view / 2,
                  copy / 2, copy / view, mp42 / 2, mp42 / view);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::filesystem::remove_all(folder);
    std::fprintf(stderr, "bench_copy_capture: %s\n", e.what());
    return 1;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
