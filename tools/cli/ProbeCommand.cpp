/*
 * Runs the probe command: it connects to one camera URL, reports once a second for the chosen
 * number of seconds, then prints frames decoded, rate and process CPU time per frame. Argument
 * errors give exit status 2, a failed start or nothing decoded gives 1, and any decoded frame
 * gives 0. The CameraStream works on an EventLoop that this function drives itself, one second at
 * a time, and its status callback sets a flag that ends the waiting early on disconnect.
 */
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/Commands.h"
#include "engine/CameraStream.h"
#include "engine/EventLoop.h"
#include "engine/StreamSettings.h"
#include "net/HttpFunctions.h"

namespace cli {

namespace {

// User plus system CPU time of the whole process, in seconds, so it covers all of the process's
// threads.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int Probe(const Args& args) {
  std::string url;
  int seconds = 5;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds" && i + 1 < args.size()) {
      char* end = nullptr;
      const long v = std::strtol(args[++i].c_str(), &end, 10);
      // Refuses trailing text, such as "5s", and an empty value, which reads as 0. A "--seconds"
      // with no value after it falls through to the unexpected-argument branch.
      if (*end != 0 || v < 1 || v > 86400) {
        std::fprintf(stderr, "vistrelon-cli probe: --seconds takes a number from 1 to 86400\n");
        return 2;
      }
      seconds = static_cast<int>(v);
    } else if (url.empty() && args[i].rfind("--", 0) != 0) {
      url = args[i];
    } else {
      std::fprintf(stderr, "vistrelon-cli probe: unexpected argument \"%s\"\n%s", args[i].c_str(),
                   UsageText());
      return 2;
    }
  }
  if (url.empty()) {
    std::fprintf(stderr, "vistrelon-cli probe: a camera URL is needed\n%s", UsageText());
    return 2;
  }
  vistrelon::UrlParts parts;
  if (!vistrelon::SplitURL(url, parts)) {
    std::fprintf(stderr,
                 "vistrelon-cli probe: \"%s\": The constituent parts of the specified URL could "
                 "not be determined.\n",
                 vistrelon::MaskUrlPassword(url).c_str());
    return 2;
  }

  auto loop = std::make_shared<vistrelon::EventLoop>();
  vistrelon::CameraStream stream(loop, vistrelon::LoadStreamLimits());
  bool ended = false;
  // The flag ends both the RunUntil wait and the per-second loop once the camera disconnects.
  stream.onStatus = [&](int code) {
    if (code == vistrelon::CS_DISCONNECTED) ended = true;
  };
  std::string error;
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  if (!stream.Reconnect(url, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("probing %s for %d s\n", vistrelon::MaskUrlPassword(url).c_str(), seconds);
  const auto& stats = stream.Stats();
  std::uint64_t lastDecoded = 0;
  for (int s = 1; s <= seconds && !ended; ++s) {
    // Each pass waits up to one second, or less if the connection ends sooner.
    loop->RunUntil([&] { return ended; }, std::chrono::milliseconds(1000));
    const std::uint64_t decoded = stats.framesDecoded.load();
    // The fps column is the count of frames decoded during the last pass, which lasts about a
    // second; for example, 250 before and 270 after shows 20.0.
    std::printf("%3ds %-12s received %6llu  decoded %6llu  %dx%d  %5.1f fps\n", s,
                ended ? "disconnected" : (stream.IsConnected() ? "connected" : "connecting"),
                static_cast<unsigned long long>(stats.framesReceived.load()),
                static_cast<unsigned long long>(decoded), stats.width.load(), stats.height.load(),
                static_cast<double>(decoded - lastDecoded));
    std::fflush(stdout);
    lastDecoded = decoded;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const int lastStatus = stats.lastStatusCode.load();
  stream.Disconnect();
  // The CPU measure also covers the Disconnect call.
  const double cpu = CpuSeconds() - cpu0;
  const std::uint64_t decoded = stats.framesDecoded.load();
  if (ended && decoded == 0) {
    std::printf("disconnected: the camera ended the connection (HTTP status %d)\n", lastStatus);
  }
  std::printf("decoded %llu frames, %dx%d, %.1f fps, %.1f ms CPU per frame\n",
              static_cast<unsigned long long>(decoded), stats.width.load(), stats.height.load(),
              elapsed > 0 ? static_cast<double>(decoded) / elapsed : 0.0,
              decoded ? cpu * 1000.0 / static_cast<double>(decoded) : 0.0);
  return decoded > 0 ? 0 : 1;
}

}  // namespace cli
