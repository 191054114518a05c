// Recording figures: the cost of one captured 640x480 frame (AVI_AddFrame: conversion,
// compression, writing) for MP42, MJPG and uncompressed frames, against ffmpeg encoding the
// same frames with the same codec into an AVI file in the same run.
//
// Both sides get the same 96 frames of ffmpeg's testsrc2 pattern. The ffmpeg figure is the
// CPU time (user + system, all threads) of an ffmpeg process per frame, with the start-up
// cost taken out: (cost of 480 frames - cost of 8 frames) / 472.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/avi/AviFunctions.h"

namespace {

using vistrelon::Image;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 96;

struct Workspace {
  std::string dir;
  std::string diskDir;  // on a disk, for the flushes
  std::string rawFile;
  std::vector<Image> frames;
  Workspace() {
    // Files in memory when there is a memory file system: the figures are then the work of
    // the two programs, not the disk's write-back.
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/vistrelon-bench-XXXXXX"
                                                                 : "/tmp/vistrelon-bench-XXXXXX";
    dir = ::mkdtemp(tmpl.data()) ? tmpl + "/" : std::string("/tmp/");
    rawFile = dir + "frames.bgr";
    char diskTmpl[] = "/tmp/vistrelon-bench-XXXXXX";
    diskDir = ::mkdtemp(diskTmpl) ? std::string(diskTmpl) + "/" : dir;
    const std::string cmd =
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" +
        std::to_string(kHeight) + ":rate=8 -frames:v " + std::to_string(kFrames) +
        " -pix_fmt bgr24 -f rawvideo -y " + rawFile;
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg could not make the frames\n");
    std::ifstream in(rawFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
      Image img;
      img.Allocate(kWidth, kHeight);
      for (int y = 0; y < kHeight; ++y)
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at + y * kWidth * 3),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + (y + 1) * kWidth * 3),
                  img.Row(y));
      frames.push_back(std::move(img));
    }
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove_all(diskDir, ec);
  }
};

Workspace& Work() {
  static Workspace work;
  return work;
}

// One captured frame after another into an open capture file; a new file every 200 frames.
// flush: AVI_Flush every 8 frames, as a capture at 8 frames a second does on its second tick,
// into a file on the disk.
void BM_CaptureFrame(benchmark::State& state, const std::string& codec, bool flush) {
  Workspace& work = Work();
  if (work.frames.empty()) {
    state.SkipWithError("no frames");
    return;
  }
  const std::string file = (flush ? work.diskDir : work.dir) + "capture.avi";
  vistrelon::AVIFileRef f;
  vistrelon::AVIStreamRef s;
  std::string error;
  std::int32_t index = 0, bytes = 0;
  std::int64_t totalBytes = 0, frames = 0;
  const auto open = [&] {
    bool compressed = false;
    std::filesystem::remove(file);
    vistrelon::AVI_FileCreateStream(file, work.frames[0], f, s, compressed, error, "Bench", codec,
                                    5000, 8, 1);
    index = 0;
  };
  open();
  for (auto _ : state) {
    if (!vistrelon::AVI_AddFrame(s, work.frames[frames % work.frames.size()], index, bytes,
                                 error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    totalBytes += bytes;
    ++frames;
    if (flush && index % 8 == 0) vistrelon::AVI_Flush(f, error);
    if (index >= 200) {
      state.PauseTiming();
      vistrelon::AVI_Release(f, s, error);
      open();
      state.ResumeTiming();
    }
  }
  vistrelon::AVI_Release(f, s, error);
  std::filesystem::remove(file);
  state.counters["bytes_per_frame"] = frames ? static_cast<double>(totalBytes) / frames : 0;
}

// The one-second tick's flush alone, after a second of frames at 8 frames a second, on disk.
void BM_FlushSecond(benchmark::State& state, const std::string& codec) {
  Workspace& work = Work();
  const std::string file = work.diskDir + "flush.avi";
  vistrelon::AVIFileRef f;
  vistrelon::AVIStreamRef s;
  std::string error;
  std::int32_t index = 0, bytes = 0;
  bool compressed = false;
  std::filesystem::remove(file);
  vistrelon::AVI_FileCreateStream(file, work.frames[0], f, s, compressed, error, "Bench", codec,
                                  5000, 8, 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 8; ++i)
      vistrelon::AVI_AddFrame(s, work.frames[index % work.frames.size()], index, bytes, error);
    state.ResumeTiming();
    if (!vistrelon::AVI_Flush(f, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  vistrelon::AVI_Release(f, s, error);
  std::filesystem::remove(file);
}

// CPU seconds (user + system) of a child process running argv to its end.
double ChildCpuSeconds(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// ffmpeg: the same frames, the same codec, into an AVI file.
void BM_Ffmpeg(benchmark::State& state, const std::vector<std::string>& codecArgs) {
  Workspace& work = Work();
  const auto run = [&](int loops, int frames) {
    std::vector<std::string> argv = {
        "ffmpeg",       "-nostdin",
        "-v",           "error",
        "-f",           "rawvideo",
        "-pix_fmt",     "bgr24",
        "-s",           std::to_string(kWidth) + "x" + std::to_string(kHeight),
        "-r",           "8",
        "-stream_loop", std::to_string(loops),
        "-i",           work.rawFile,
        "-frames:v",    std::to_string(frames)};
    argv.insert(argv.end(), codecArgs.begin(), codecArgs.end());
    for (const std::string a : {"-f", "avi", "-y"}) argv.push_back(a);
    argv.push_back(work.dir + "ffmpeg.avi");
    return ChildCpuSeconds(argv);
  };
  const int many = 5 * kFrames, few = 8;
  for (auto _ : state) {
    const double tMany = run(4, many);
    const double tFew = run(0, few);
    if (tMany < 0 || tFew < 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
    state.SetIterationTime((tMany - tFew) / (many - few));
  }
  state.counters["bytes_per_frame"] =
      static_cast<double>(std::filesystem::file_size(work.dir + "ffmpeg.avi")) / 8;
}

}  // namespace

BENCHMARK_CAPTURE(BM_CaptureFrame, MP42, std::string("MP42"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ffmpeg, MP42,
                  std::vector<std::string>{"-c:v", "msmpeg4v2", "-q:v", "8", "-g", "8",
                                           "-sws_flags", "bicubic"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureFrame, MJPG, std::string("MJPG"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ffmpeg, MJPG,
                  std::vector<std::string>{"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "7"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CaptureFrame, Uncompressed, std::string(""), false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ffmpeg, Uncompressed,
                  std::vector<std::string>{"-c:v", "rawvideo", "-pix_fmt", "bgr24"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlushSecond, MP42, std::string("MP42"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);
BENCHMARK_CAPTURE(BM_FlushSecond, Uncompressed, std::string(""))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);
// The capture as it runs: on the disk, with the flush of the one-second tick every 8 frames.
BENCHMARK_CAPTURE(BM_CaptureFrame, MP42_flushed, std::string("MP42"), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFrame, Uncompressed_flushed, std::string(""), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
