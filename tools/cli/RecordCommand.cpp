/*
 * Records one camera to capture files from the command line. It parses the arguments into the same
 * settings texts the viewer uses and resolves them with ReadCaptureSettings. It then connects a
 * CameraStream and feeds a Capture from it on one shared EventLoop. Decoded frames are swapped
 * into a local image that the capture reads back as its picture, and status callbacks from both
 * objects quit the loop when the connection drops or the capture stops. Recording ends after the
 * requested seconds, on a disconnection, or on SIGINT/SIGTERM. The exit status is 2 for usage
 * errors, 1 for failures and 0 otherwise.
 */
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "cli/Commands.h"
#include "engine/CameraStream.h"
#include "engine/Capture.h"
#include "engine/EventLoop.h"
#include "engine/StreamSettings.h"
#include "net/HttpFunctions.h"
#include "services/CaptureDrives.h"
#include "services/CaptureSettings.h"

namespace cli {

namespace {

// Returns the text after the last '/', or the whole text when there is none; "dir/cap100-a.avi"
// gives "cap100-a.avi".
std::string BaseName(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The whole text must be a decimal number from 1 to 86400, so "10s", "" and "0" return false and
// leave seconds unchanged.
bool ParseSeconds(const std::string& text, int& seconds) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The empty check comes after strtol, whose end pointer then points at the terminating zero, so
  // the other tests alone would not reject "".
  if (text.empty() || *end != 0 || v < 1 || v > 86400) return false;
  seconds = static_cast<int>(v);
  return true;
}

// Exit status 2 marks a usage error, the same status main returns for a missing or unknown
// command.
int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli record: %s\n%s", message.c_str(), UsageText());
  return 2;
}

// SIGINT and SIGTERM end the recording cleanly: a thread waits for them and stops the loop.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // Blocked before any other thread starts, so that only the waiting thread receives them.
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  // done_ ends the waiter's loop at its next timed wait, at most 200 ms later; the old mask is
  // restored only after the join.
  ~StopSignals() {
    done_ = true;
    if (waiter_.joinable()) waiter_.join();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void Watch(vistrelon::EventLoop& loop) {
    // loop is captured by reference, so it must stay valid while the waiter thread runs.
    waiter_ = std::thread([this, &loop] {
      const timespec poll{0, 200 * 1000 * 1000};
      while (!done_) {
        // On timeout sigtimedwait returns -1, which matches neither signal, so the loop just
        // checks done_ again.
        const int signal = sigtimedwait(&set_, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) {
          // Stored before Quit, so code woken by the quit already sees which signal ended the
          // wait.
          received_ = signal;
          loop.Quit();
        }
      }
    });
  }
  // Zero until a signal arrives, then SIGINT or SIGTERM; when both come, the later one is kept.
  int Received() const { return received_; }

 private:
  sigset_t set_{};
  sigset_t old_{};
  std::atomic<bool> done_{false};
  std::atomic<int> received_{0};
  std::thread waiter_;
};

}  // namespace

int Record(const Args& args) {
  std::string url, streamName, codecChoice = "MP42";
  int seconds = 0;
  vistrelon::CaptureSettingsTexts texts;
  // An option that takes a value matches only when a value follows it; "--seconds" given last
  // starts with "--", so it ends in "unexpected argument".
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--seconds" && hasValue) {
      if (!ParseSeconds(args[++i], seconds))
        return Usage("--seconds takes a number from 1 to 86400");
    } else if (a == "--name" && hasValue) {
      streamName = args[++i];
    } else if (a == "--codec" && hasValue) {
      codecChoice = args[++i];
      if (codecChoice != "MP42" && codecChoice != "MJPG" && codecChoice != "none")
        return Usage("--codec takes MP42, MJPG or none");
    } else if (a == "--fps" && hasValue) {
      texts.framesPerSecond = args[++i];
    } else if (a == "--max-size" && hasValue) {
      texts.maxFileSize = args[++i];
    } else if (a == "--max-duration" && hasValue) {
      texts.maxDuration = args[++i];
    } else if (a == "--one-cycle") {
      // Not `= "1"`: GCC 12 warns falsely (-Wrestrict) about assigning a one-character literal.
      texts.capOneCycle.assign(1, '1');
    } else if (a == "--drive" && hasValue) {
      texts.captureDriveSpec = args[++i];
    } else if (url.empty() && a.rfind("--", 0) != 0) {
      url = a;
    } else {
      return Usage("unexpected argument \"" + a + "\"");
    }
  }
  if (url.empty()) return Usage("a camera URL is needed");
  // seconds is still 0 unless ParseSeconds succeeded, because that function stores only values of
  // 1 and more.
  if (seconds == 0) return Usage("--seconds N is needed");
  vistrelon::UrlParts parts;
  if (!vistrelon::SplitURL(url, parts)) {
    std::fprintf(stderr,
                 "vistrelon-cli record: \"%s\": The constituent parts of the specified URL could "
                 "not be determined.\n",
                 vistrelon::MaskUrlPassword(url).c_str());
    return 2;
  }
  if (streamName.empty()) streamName = parts.host;

  // The viewer's capture rules: the same settings texts, the first tile of viewer 1.
  const auto drives = vistrelon::CaptureDrives();
  vistrelon::TCaptureParamsRec rec =
      vistrelon::ReadCaptureSettings(texts, "cap100", std::chrono::system_clock::now(), drives);
  // "none" becomes an empty codec, so the message about a missing compressor further down is never
  // printed for it.
  rec.codec = codecChoice == "none" ? std::string() : codecChoice;
  // Warns only when a drive other than C was asked for and CaptureDriveFor still resolved it to C.
  if (vistrelon::Trim(texts.captureDriveSpec) != "C" &&
      vistrelon::CaptureDriveFor(texts.captureDriveSpec, drives) == "C")
    std::printf("\"%s\" is no capture drive; capturing under C (the home folder)\n",
                texts.captureDriveSpec.c_str());

  // A file size limit of the process must end the capture with an error, not the process.
  signal(SIGXFSZ, SIG_IGN);
  // Built before the loop, the stream and the capture, so the threads they may start inherit the
  // blocked SIGINT/SIGTERM mask.
  StopSignals stopSignals;
  auto loop = std::make_shared<vistrelon::EventLoop>();
  stopSignals.Watch(*loop);
  vistrelon::CameraStream stream(loop, vistrelon::LoadStreamLimits());
  vistrelon::Capture capture(loop);
  vistrelon::Image shown;
  bool failed = false;
  bool disconnected = false;

  // The swap hands over the frame without copying it, and the stream's image gets the previous
  // contents of shown.
  stream.onFrame = [&](vistrelon::Image& image) { std::swap(shown, image); };
  stream.clearPicture = [&] { shown.Clear(); };
  stream.stopCapture = [&](std::string& error) { return capture.StopCapture(error, false); };
  // The disconnected flag makes only the first disconnection count; a stopped capture also quits
  // the loop, so both waits below wake.
  stream.onStatus = [&](int code) {
    if (code == vistrelon::CS_DISCONNECTED && !disconnected) {
      disconnected = true;
      loop->Quit();
    }
    if (code == vistrelon::CS_CAPTURESTOPPED) loop->Quit();
  };
  // The capture reads the latest frame through this reference, so shown must outlive every use of
  // capture.
  capture.picture = [&]() -> const vistrelon::Image& { return shown; };
  capture.onStatus = [&](int code) { stream.HandleStatus(code); };
  capture.showError = [&](const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    failed = true;
  };
  capture.onCaptureError = [&](const std::string& text) {
    // As the viewer does: the failed capture ends the camera's connection.
    stream.Disconnect();
    stream.HandleStatus(vistrelon::CS_DISCONNECTED);
    std::fprintf(stderr, "%s\n", text.c_str());
    failed = true;
  };
  capture.onFileOpened = [&](const std::string& file) {
    std::printf("opened %s\n", file.c_str());
    std::fflush(stdout);
  };
  capture.onFileClosed = [&](const std::string& file, std::int64_t frames) {
    std::printf("closed %s (%lld frames)\n", file.c_str(), static_cast<long long>(frames));
    std::fflush(stdout);
  };

  std::string error;
  if (!stream.Reconnect(url, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The divisors turn bytes into MB and milliseconds into minutes: 100000000 prints 100 and
  // 1800000 prints 30.
  std::printf(
      "recording %s for %d s: codec %s, %d frames / %d s, at most %d MB and %d min a "
      "file%s\n",
      vistrelon::MaskUrlPassword(url).c_str(), seconds, codecChoice.c_str(), rec.framesPerSecond,
      rec.secondsDivisor, rec.maxFileSize / 1000000, rec.maxDuration / 60000,
      rec.capOneCycle ? ", one file only" : "");
  std::fflush(stdout);

  // Capture starts once there is a picture, as the viewer offers it only then.
  const auto canCapture = [&] { return !shown.Empty() && stream.IsConnected(); };
  // Waits at most 15 s for the first picture, a disconnection or a signal.
  loop->RunUntil([&] { return canCapture() || disconnected || stopSignals.Received(); },
                 std::chrono::seconds(15));
  if (!canCapture()) {
    if (!stopSignals.Received())
      std::fprintf(stderr, "vistrelon-cli record: no picture from the camera\n");
    stream.Disconnect();
    // A signal during the wait ends with status 0 and no error message; no picture at all ends
    // with 1.
    return stopSignals.Received() ? 0 : 1;
  }
  bool compressed = false;
  // StartCapture sets compressed to report whether the codec's compressor was found.
  if (!capture.StartCapture(rec.folder, rec.captureName, streamName, compressed, error, rec.codec,
                            rec.quality, rec.framesPerSecond, rec.secondsDivisor, rec.capOneCycle,
                            rec.maxDuration, rec.maxFileSize)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    stream.Disconnect();
    return 1;
  }
  if (!rec.codec.empty() && !compressed)
    std::printf("no %s compressor: frames are stored uncompressed\n", rec.codec.c_str());

  // steady_clock keeps the length of the recording unaffected by changes to the wall clock.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // s counts passes of about one second each, since RunFor runs for at most 1000 ms; the loop ends
  // early when the capture stops, the camera disconnects or a signal arrives.
  for (int s = 1; capture.IsCapturing() && !disconnected && !stopSignals.Received(); ++s) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The last pass runs only for what is left, so 300 ms left gives RunFor(300 ms).
    loop->RunFor(std::min(left, std::chrono::milliseconds(1000)));
    if (capture.HasOpenFile())
      std::printf("%5d s  %s  %d frames, %lld on disk\n", s,
                  BaseName(capture.CaptureFile()).c_str(), capture.FrameIndex(),
                  static_cast<long long>(capture.FramesFlushed()));
    std::fflush(stdout);
  }
  if (stopSignals.Received())
    std::printf("stopped by %s\n", stopSignals.Received() == SIGINT ? "SIGINT" : "SIGTERM");
  // Read before stopping, so only a disconnection seen while recording counts as the camera ending
  // it.
  const bool cameraEnded = disconnected;
  if (!capture.StopCapture(error, true)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    failed = true;
  }
  stream.Disconnect();
  // The camera ending the connection is reported only when no other error has already been
  // reported.
  if (cameraEnded && !failed) {
    std::fprintf(stderr, "vistrelon-cli record: the camera ended the connection\n");
    failed = true;
  }
  std::fflush(stdout);
  return failed ? 1 : 0;
}

}  // namespace cli
