#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/CameraOptions.h"
#include "cli/Commands.h"
#include "cli/ReconnectionPrinter.h"
#include "engine/session/CameraSession.h"
#include "engine/session/EndReasonText.h"
#include "engine/thread/EventLoop.h"
#include "net/HttpFunctions.h"
#include "services/CaptureDrives.h"
#include "services/CaptureSettings.h"
#include "services/Utilities.h"

namespace cli {

namespace {

std::string BaseName(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

bool ParseSeconds(const std::string& text, int& seconds) {
  const auto v = vistrelon::DecimalInRange(text, 5, 1, 86400, 0);
  if (v == 0) return false;
  seconds = static_cast<int>(v);
  return true;
}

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
  ~StopSignals() {
    done_ = true;
    if (waiter_.joinable()) waiter_.join();
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void Watch(vistrelon::EventLoop& loop) {
    waiter_ = std::thread([this, &loop] {
      const timespec poll{0, 200 * 1000 * 1000};
      while (!done_) {
        const int signal = sigtimedwait(&set_, nullptr, &poll);
        if (signal == SIGINT || signal == SIGTERM) {
          received_ = signal;
          loop.Quit();
        }
      }
    });
  }
  int Received() const { return received_; }

 private:
  sigset_t set_{};
  sigset_t old_{};
  std::atomic<bool> done_{false};
  std::atomic<int> received_{0};
  std::thread waiter_;
};

// The value when it is one of the choices the capture menu offers (blanks around "/" do not
// matter); otherwise empty.
std::string Offered(const std::string& value, const std::vector<std::string>& choices) {
  const auto squeeze = [](const std::string& text) {
    std::string out;
    for (char c : text)
      if (c != ' ') out += c;
    return out;
  };
  for (const auto& choice : choices)
    if (squeeze(choice) == squeeze(value)) return choice;
  return {};
}

std::string ChoiceList(const std::vector<std::string>& choices) {
  std::string list;
  for (const auto& choice : choices) {
    if (!list.empty()) list += ", ";
    for (char c : choice)
      if (c != ' ') list += c;
  }
  return list;
}

// What the recording hears from its session: the files, the errors, and the end of the
// connection (no try follows) or of the capture, which both end the loop.
class RecordListener : public ReconnectionPrinter {
 public:
  explicit RecordListener(vistrelon::EventLoop& loop) : loop_(loop) {}
  void Watch(const vistrelon::CameraSession& session) { session_ = &session; }
  bool Ended() const { return ended_; }
  bool Failed() const { return failed_; }
  void Fail() { failed_ = true; }
  std::int64_t FramesRecorded() const { return framesRecorded_; }

  void OnError(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    failed_ = true;
  }
  void OnFileOpened(const std::string& file) override {
    std::printf("opened %s\n", file.c_str());
    std::fflush(stdout);
  }
  void OnStreamChanged(const std::string& text) override {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
  void OnFileClosed(const std::string& file, std::int64_t frames) override {
    framesRecorded_ += frames;
    std::printf("closed %s (%lld frames)\n", file.c_str(), static_cast<long long>(frames));
    std::fflush(stdout);
  }

 private:
  void StatusChanged(vistrelon::SessionStatus status) override {
    if (status == vistrelon::SessionStatus::Disconnected && !session_->IsReconnecting()) {
      ended_ = true;
      loop_.Quit();
    }
    if (status == vistrelon::SessionStatus::CaptureStopped) loop_.Quit();
  }

  vistrelon::EventLoop& loop_;
  const vistrelon::CameraSession* session_ = nullptr;
  bool ended_ = false;
  bool failed_ = false;
  std::int64_t framesRecorded_ = 0;
};

}  // namespace

int Record(const Args& args) {
  CameraOptions camera;
  // Empty: the viewer's stored choice.
  std::string streamName, codecChoice;
  int seconds = 0;
  // The viewer's stored capture choices; the options below replace single ones.
  vistrelon::CaptureSettingsTexts texts = vistrelon::ReadCaptureSettingsTexts();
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
      if (codecChoice != "MP42" && codecChoice != "MJPG" && codecChoice != "none" &&
          codecChoice != vistrelon::Capture::kCopyCodec)
        return Usage("--codec takes MP42, MJPG, copy or none");
    } else if (a == "--fps" && hasValue) {
      texts.framesPerSecond = Offered(args[++i], vistrelon::FramesPerSecondChoices());
      if (texts.framesPerSecond.empty())
        return Usage("--fps takes one of " + ChoiceList(vistrelon::FramesPerSecondChoices()) +
                     " (frames/seconds)");
    } else if (a == "--max-size" && hasValue) {
      texts.maxFileSize = Offered(args[++i], vistrelon::MaxFileSizeChoices());
      if (texts.maxFileSize.empty())
        return Usage("--max-size takes one of " + ChoiceList(vistrelon::MaxFileSizeChoices()) +
                     " (megabytes)");
    } else if (a == "--max-duration" && hasValue) {
      texts.maxDuration = Offered(args[++i], vistrelon::MaxDurationChoices());
      if (texts.maxDuration.empty())
        return Usage("--max-duration takes one of " + ChoiceList(vistrelon::MaxDurationChoices()) +
                     " (minutes)");
    } else if (a == "--one-cycle") {
      // Not `= "1"`: GCC 12 warns falsely (-Wrestrict) about assigning a one-character literal.
      texts.capOneCycle.assign(1, '1');
    } else if (a == "--drive" && hasValue) {
      texts.captureDrive = args[++i];
    } else if (TakeCameraOption(args, i, camera)) {
    } else if (camera.url.empty() && a.rfind("--", 0) != 0) {
      camera.url = a;
    } else {
      return Usage("unexpected argument \"" + a + "\"");
    }
  }
  if (camera.url.empty()) return Usage("a camera URL is needed");
  if (seconds == 0) return Usage("--seconds N is needed");
  std::string url, message;
  if (!ComposeCameraUrl(camera, url, message)) {
    std::fprintf(stderr, "vistrelon-cli record: %s\n", message.c_str());
    return 2;
  }
  vistrelon::UrlParts parts;
  bool rtsp = false;
  SplitCameraUrl(url, parts, rtsp);
  if (streamName.empty()) streamName = parts.host;

  // The viewer's capture rules: the same settings texts, the first tile of viewer 1.
  const auto drives = vistrelon::CaptureDrives();
  vistrelon::TCaptureParamsRec rec =
      vistrelon::ReadCaptureSettings(texts, "cap100", std::chrono::system_clock::now(), drives);
  if (codecChoice.empty()) codecChoice = rec.codec;
  rec.codec = codecChoice == "none" ? std::string() : codecChoice;
  rec.streamName = streamName;
  if (vistrelon::Trim(texts.captureDrive) != "C" &&
      vistrelon::CaptureDriveFor(texts.captureDrive, drives) == "C")
    std::printf("\"%s\" is no capture drive; capturing under C (the home folder)\n",
                texts.captureDrive.c_str());

  // A file size limit of the process must end the capture with an error, not the process.
  signal(SIGXFSZ, SIG_IGN);
  StopSignals stopSignals;
  auto loop = std::make_shared<vistrelon::EventLoop>();
  stopSignals.Watch(*loop);
  RecordListener listener(*loop);
  vistrelon::CameraSession session(loop, SessionOptions(camera), &listener);
  listener.Watch(session);
  vistrelon::Capture& capture = session.CaptureEngine();

  std::string error;
  if (!session.Reconnect(url, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const bool copy = rec.codec == vistrelon::Capture::kCopyCodec;
  const std::string pace = copy ? std::string("the camera's own frames as they come")
                                : std::to_string(rec.framesPerSecond) + " frames / " +
                                      std::to_string(rec.secondsDivisor) + " s";
  std::printf("recording %s for %d s: codec %s, %s, at most %d MB and %d min a file%s\n",
              vistrelon::MaskUrlPassword(url).c_str(), seconds, codecChoice.c_str(), pace.c_str(),
              rec.maxFileSize / 1000000, rec.maxDuration / 60000,
              rec.capOneCycle ? ", one file only" : "");
  std::fflush(stdout);

  // Capture starts once there is a picture, as the viewer offers it only then.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  loop->RunUntil(
      [&] { return session.CanCapture() || listener.Ended() || stopSignals.Received(); },
      std::min<std::chrono::milliseconds>(std::chrono::seconds(15), std::chrono::seconds(seconds)));
  if (!session.CanCapture()) {
    // Why there is no picture: the end of the connection, or of the last try.
    const vistrelon::EndInfo why =
        session.IsReconnecting() ? session.CurrentOutage().end : session.Stream().LastEnd();
    const bool known =
        why.reason != vistrelon::EndReason::None && why.reason != vistrelon::EndReason::Requested;
    if (stopSignals.Received())
      std::printf("stopped by %s\n", stopSignals.Received() == SIGINT ? "SIGINT" : "SIGTERM");
    std::fprintf(stderr, "vistrelon-cli record: no picture from the camera%s%s%s\n",
                 known ? " (" : "", known ? vistrelon::EndReasonText(why).c_str() : "",
                 known ? ")" : "");
    session.Disconnect();
    // Nothing was recorded, whatever ended the wait.
    return 1;
  }
  const vistrelon::CaptureStartResult started = session.StartCapture(rec);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.errorText.c_str());
    session.Disconnect();
    return 1;
  }
  if (!rec.codec.empty() && !started.compressed)
    std::printf("no %s compressor: frames are stored uncompressed\n", rec.codec.c_str());

  // A camera that drops is tried again; the capture stays armed meanwhile and its ticks go on.
  for (int s = 1; capture.IsCapturing() && !listener.Ended() && !stopSignals.Received(); ++s) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    loop->RunFor(std::min(left, std::chrono::milliseconds(1000)));
    if (capture.HasOpenFile())
      std::printf("%5d s  %s  %d frames, %lld on disk%s\n", s,
                  BaseName(capture.CaptureFile()).c_str(), capture.FrameIndex(),
                  static_cast<long long>(capture.FramesFlushed()),
                  session.IsReconnecting() ? "  (camera away)" : "");
    std::fflush(stdout);
  }
  if (stopSignals.Received())
    std::printf("stopped by %s\n", stopSignals.Received() == SIGINT ? "SIGINT" : "SIGTERM");
  const bool cameraEnded = listener.Ended();
  if (!capture.StopCapture(error, true)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    listener.Fail();
  }
  session.Disconnect();
  if (cameraEnded && !listener.Failed()) {
    std::fprintf(stderr, "vistrelon-cli record: the camera ended the connection (%s)\n",
                 vistrelon::EndReasonText(session.Stream().LastEnd()).c_str());
    // Without tries this ends the recording as a failure, as it always did; with them only a
    // login the camera refuses ends it, and what was recorded until then counts.
    if (camera.noReconnect || listener.FramesRecorded() == 0) listener.Fail();
  }
  std::fflush(stdout);
  return listener.Failed() || listener.FramesRecorded() == 0 ? 1 : 0;
}

}  // namespace cli
