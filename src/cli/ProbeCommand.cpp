/*
 * Connects to one camera URL for a number of seconds, 5 unless --seconds gives another, and prints
 * a line each second: the state, frames received and decoded, the picture size and the frames
 * decoded in that second. A ProbeListener receives statuses through ReconnectionPrinter and marks
 * when the connection has ended with no retry to come, which stops the loop early. Afterwards it
 * prints why the probe stopped, the overall frame rate and the CPU time per decoded frame. The
 * exit status is 0 only if at least one frame was decoded.
 */
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/CameraOptions.h"
#include "cli/Commands.h"
#include "cli/ReconnectionPrinter.h"
#include "engine/session/CameraSession.h"
#include "engine/session/EndReasonText.h"
#include "engine/thread/EventLoop.h"
#include "net/HttpFunctions.h"
#include "services/Utilities.h"

namespace cli {

namespace {

// User plus system CPU time of the whole process, in seconds. For example, 1 s 400000 µs of user
// time and 0 s 200000 µs of system time give 1 + 600000 / 1e6 = 1.6.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The connection ended and no try follows.
class ProbeListener : public ReconnectionPrinter {
 public:
  void Watch(const vistrelon::CameraSession& session) { session_ = &session; }
  bool Ended() const { return ended_; }

 private:
  void StatusChanged(vistrelon::SessionStatus status) override {
    // A Disconnected status while a reconnection is pending is only a pause. Only a disconnection
    // with no retry pending ends the probe.
    if (status == vistrelon::SessionStatus::Disconnected && !session_->IsReconnecting())
      ended_ = true;
  }
  const vistrelon::CameraSession* session_ = nullptr;
  bool ended_ = false;
};

}  // namespace

int Probe(const Args& args) {
  CameraOptions camera;
  int seconds = 5;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // --seconds with no value after it does not match this branch and goes on to the branches
    // below.
    if (args[i] == "--seconds" && i + 1 < args.size()) {
      const auto v = vistrelon::DecimalInRange(args[++i], 5, 1, 86400, 0);
      if (v == 0) {
        std::fprintf(stderr, "vistrelon-cli probe: --seconds takes a number from 1 to 86400\n");
        return 2;
      }
      seconds = static_cast<int>(v);
    } else if (TakeCameraOption(args, i, camera)) {
    } else if (camera.url.empty() && args[i].rfind("--", 0) != 0) {
      camera.url = args[i];
    } else {
      std::fprintf(stderr, "vistrelon-cli probe: unexpected argument \"%s\"\n%s", args[i].c_str(),
                   UsageText());
      return 2;
    }
  }
  if (camera.url.empty()) {
    std::fprintf(stderr, "vistrelon-cli probe: a camera URL is needed\n%s", UsageText());
    return 2;
  }
  std::string url, message;
  if (!ComposeCameraUrl(camera, url, message)) {
    std::fprintf(stderr, "vistrelon-cli probe: %s\n", message.c_str());
    return 2;
  }

  auto loop = std::make_shared<vistrelon::EventLoop>();
  ProbeListener listener;
  vistrelon::CameraSession session(loop, SessionOptions(camera), &listener);
  // Watch must come before Reconnect, because StatusChanged reads session_ without checking it.
  listener.Watch(session);
  const auto ended = [&] { return listener.Ended(); };
  std::string error;
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  if (!session.Reconnect(url, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("probing %s for %d s\n", vistrelon::MaskUrlPassword(url).c_str(), seconds);
  const auto& stats = session.Stats();
  std::uint64_t lastDecoded = 0;
  // Each pass runs the event loop for up to one second, or until the connection ends, so the lines
  // come about once a second.
  for (int s = 1; s <= seconds && !ended(); ++s) {
    loop->RunUntil(ended, std::chrono::milliseconds(1000));
    const std::uint64_t decoded = stats.framesDecoded.load();
    const char* state = ended()                    ? "disconnected"
                        : session.IsConnected()    ? "connected"
                        : session.IsReconnecting() ? "reconnecting"
                                                   : "connecting";
    // The fps column is the number of frames decoded since the previous line, over a pass of about
    // one second.
    std::printf("%3ds %-12s received %6llu  decoded %6llu  %dx%d  %5.1f fps\n", s, state,
                static_cast<unsigned long long>(stats.framesReceived.load()),
                static_cast<unsigned long long>(decoded), stats.width.load(), stats.height.load(),
                static_cast<double>(decoded - lastDecoded));
    std::fflush(stdout);
    lastDecoded = decoded;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Why the probe ends: its own time, or a connection that ended for good.
  if (ended()) {
    std::printf("disconnected: %s\n", vistrelon::EndReasonText(session.Stream().LastEnd()).c_str());
  } else if (session.IsReconnecting()) {
    std::printf("ended: time up after %d s, the camera away (%s)\n", seconds,
                vistrelon::EndReasonText(session.CurrentOutage().end).c_str());
  } else {
    std::printf("ended: time up after %d s\n", seconds);
  }
  session.Disconnect();
  // The CPU time covers connecting, probing and disconnecting, divided by the decoded frames; for
  // example, 0.5 s for 250 frames prints 2.0 ms per frame.
  const double cpu = CpuSeconds() - cpu0;
  const std::uint64_t decoded = stats.framesDecoded.load();
  std::printf("decoded %llu frames, %dx%d, %.1f fps, %.1f ms CPU per frame\n",
              static_cast<unsigned long long>(decoded), stats.width.load(), stats.height.load(),
              elapsed > 0 ? static_cast<double>(decoded) / elapsed : 0.0,
              decoded ? cpu * 1000.0 / static_cast<double>(decoded) : 0.0);
  // A probe that connected but decoded nothing still exits with 1.
  return decoded > 0 ? 0 : 1;
}

}  // namespace cli
