/*
 * Routes FFmpeg's log through one process-wide callback. The callback prints lines at or below the
 * log level to stderr with registered secrets masked, and on threads holding an FfmpegStatusWatch
 * it also reads status codes out of error lines. FfmpegLogSecrets objects add their strings to a
 * shared list under a mutex for their lifetime. A status watch points a thread-local at the
 * caller's int and restores the earlier one on destruction, so watches nest.
 */
#include "engine/codec/FfmpegLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace vistrelon {

namespace {

std::mutex& SecretsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Secrets() {
  static std::vector<std::string> secrets;
  return secrets;
}

thread_local int* t_status = nullptr;
// A line may arrive in pieces; it is masked and printed once it is whole, so that a secret
// cut in two is still found.
thread_local std::string t_pending;
thread_local int t_printPrefix = 1;

// Accepts lines starting with "method " that contain " failed: " followed by a number in 100-999:
// "method DESCRIBE failed: 401 Unauthorized" sets 401.
void ParseStatus(const char* line) {
  const char* failed = std::strstr(line, " failed: ");
  if (!failed || std::strncmp(line, "method ", 7) != 0) return;
  const int code = std::atoi(failed + 9);
  if (code >= 100 && code <= 999) *t_status = code;
}

void Callback(void* avcl, int level, const char* format, va_list args) {
  // A line is formatted when it will be printed or, with a watch, when it is an error.
  const bool print = level <= av_log_get_level();
  const bool watch = t_status != nullptr && level <= AV_LOG_ERROR;
  if (!print && !watch) return;
  char line[2048];
  va_list copy;
  // The formatter consumes a copy, leaving args untouched.
  va_copy(copy, args);
  av_log_format_line2(avcl, level, format, copy, line, sizeof line, &t_printPrefix);
  va_end(copy);
  if (watch) {
    // The line starts with the context's prefix ("[rtsp @ 0x...] ") when one was printed.
    const char* text = std::strstr(line, "] ");
    ParseStatus(text ? text + 2 : line);
  }
  if (!print) return;
  t_pending += line;
  // Printing waits for a newline, or for 8192 pending characters so that a line without one is not
  // held forever.
  if (t_pending.empty() || (t_pending.back() != '\n' && t_pending.size() < 8192)) return;
  const std::string masked = MaskFfmpegSecrets(std::move(t_pending));
  t_pending.clear();
  std::fputs(masked.c_str(), stderr);
}

}  // namespace

void InstallFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // By default only fatal messages print; watching for errors does not depend on this level.
    av_log_set_level(AV_LOG_FATAL);
    av_log_set_callback(Callback);
  });
}

FfmpegLogSecrets::FfmpegLogSecrets(std::vector<std::string> secrets) {
  for (auto& s : secrets)
    if (!s.empty()) secrets_.push_back(std::move(s));
  std::lock_guard<std::mutex> hold(SecretsLock());
  Secrets().insert(Secrets().end(), secrets_.begin(), secrets_.end());
}

FfmpegLogSecrets::~FfmpegLogSecrets() {
  std::lock_guard<std::mutex> hold(SecretsLock());
  auto& all = Secrets();
  for (const auto& s : secrets_) {
    for (auto it = all.begin(); it != all.end(); ++it) {
      if (*it == s) {
        // One copy is removed per own entry, so the same secret registered by another holder stays
        // masked.
        all.erase(it);
        break;
      }
    }
  }
}

FfmpegStatusWatch::FfmpegStatusWatch(int& status) : previous_(t_status) {
  t_status = &status;
}

FfmpegStatusWatch::~FfmpegStatusWatch() {
  t_status = previous_;
}

std::string MaskFfmpegSecrets(std::string text) {
  std::lock_guard<std::mutex> hold(SecretsLock());
  for (const auto& secret : Secrets()) {
    // The search resumes five characters on, past the inserted "*****".
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 5))
      text.replace(at, secret.size(), "*****");
  }
  return text;
}

}  // namespace vistrelon
