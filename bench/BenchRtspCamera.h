// The RTSP test camera as a child process for the benchmarks; killed when the object ends.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "buildpaths/BuildPaths.h"

class BenchRtspCamera {
 public:
  // A moving H.264 picture at 25 frames per second with a key frame every keyInterval frames.
  BenchRtspCamera(int width, int height, int keyInterval) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    // About what cameras send: 4 bits per 1000 pixels and frame at 25 frames per second.
    const std::string bitrate = std::to_string(width * height / 250);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string keys = std::to_string(keyInterval);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::execl(buildpaths::Rtspcam(), buildpaths::Rtspcam(), "--port", "0", "--size", size.c_str(),
              "--rate", "25", "--key-interval", keys.c_str(), "--speed", "4", "--bitrate",
              bitrate.c_str(), nullptr);
      std::_Exit(127);
    }
    ::close(fds[1]);
    std::FILE* out = ::fdopen(fds[0], "r");
    if (!out || std::fscanf(out, "listening on %d", &port_) != 1)
      throw std::runtime_error("the RTSP test camera did not start");
    std::fclose(out);
  }
  ~BenchRtspCamera() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  BenchRtspCamera(const BenchRtspCamera&) = delete;
  BenchRtspCamera& operator=(const BenchRtspCamera&) = delete;
  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/cam"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};
