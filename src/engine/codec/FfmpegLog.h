// FFmpeg's own log messages, kept free of camera passwords. libavformat may print a request
// with its Authorization header, or an address with its user information, at any log level;
// every line goes through one filter that blanks the passwords of the connections running.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

// Installs the filter once per process and keeps FFmpeg quiet (fatal messages only) unless
// the level was raised with av_log_set_level afterwards. Lines up to the level go to standard
// error with every registered secret replaced by "*****".
void InstallFfmpegLog();

// Registers secrets (a password and the forms it takes in a URL or a header) for as long as
// the object lives.
class FfmpegLogSecrets {
 public:
  explicit FfmpegLogSecrets(std::vector<std::string> secrets);
  ~FfmpegLogSecrets();
  FfmpegLogSecrets(const FfmpegLogSecrets&) = delete;
  FfmpegLogSecrets& operator=(const FfmpegLogSecrets&) = delete;

 private:
  std::vector<std::string> secrets_;
};

// While it lives, the status code of an RTSP request that failed on the calling thread (as
// libavformat reports it: "method DESCRIBE failed: 404 Not Found") is stored in status.
class FfmpegStatusWatch {
 public:
  explicit FfmpegStatusWatch(int& status);
  ~FfmpegStatusWatch();
  FfmpegStatusWatch(const FfmpegStatusWatch&) = delete;
  FfmpegStatusWatch& operator=(const FfmpegStatusWatch&) = delete;

 private:
  int* previous_;
};

// The text with every registered secret replaced by "*****".
std::string MaskFfmpegSecrets(std::string text);

}  // namespace vistrelon
