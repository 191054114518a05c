// vistrelon-recorder: records every camera view marked for recording, unattended, until
// SIGTERM or SIGINT; SIGHUP reads the views again at once.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "data/schema/SchemaUpgrade.h"
#include "data/schema/SchemaVersion.h"
#include "engine/thread/EventLoop.h"
#include "recorder/Recorder.h"
#include "recorder/Rescan.h"
#include "services/CommonServices.h"
#include "services/ErrorLog.h"
#include "services/Language.h"
#include "services/ProgramFiles.h"
#include "services/RecorderSettings.h"
#include "services/Utilities.h"
#include "shared/SessionSettings.h"
#include "web/ViewDirectory.h"
#include "web/WebService.h"

namespace {

// Printed to stdout for --help or -h with exit status 0, and to stderr after any argument error
// with exit status 2.
const char* const kUsage =
    "Usage: vistrelon-recorder [--name NAME]\n"
    "Records every camera view marked for recording (record mode \"continuous\") and enabled,\n"
    "from the camera database of the application home, into segments under\n"
    "<root>/Recordings/<view key>/<date>/<time>.mkv, until SIGTERM or SIGINT.\n"
    "SIGHUP reads the views again at once (they are also read every 10 seconds).\n"
    "\n"
    "  --name NAME  the recorder's name in the status and the index (default: the host name)\n"
    "  --help       this text\n"
    "\n"
    "Settings (section \"Recorder\" of the settings file): SegmentSeconds (600), SegmentMaxMiB\n"
    "(1024), Root (the capture root of the capture drive), BudgetMiB (0: none), KeepFreePercent\n"
    "(5), KeepFreeGiB (1). VISTRELON_HOME chooses the application home.\n"
    "With a PostgreSQL database (section \"Database\", URL postgresql://...), recorders on\n"
    "several machines split the views: each takes its share, and the views of one that dies\n"
    "or stops answering go to the others within 15 to 30 seconds. Each needs its own name.\n";

// SIGINT, SIGTERM and SIGHUP are taken by one thread that hands them to the loop.
class Signals {
 public:
  Signals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // Threads created afterwards inherit this mask, so only sigtimedwait in the waiter ever takes
    // these three signals.
    sigaddset(&set_, SIGHUP);
    // Blocked before any other thread starts, so that only the waiting thread receives them.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  ~Signals() {
    // Setting done_ makes the waiter leave its loop after at most one 100 ms poll, so the join
    // waits no longer than that.
    done_ = true;
    if (waiter_.joinable()) waiter_.join();
  }
  // Starts the waiting thread; a second call while it runs assigns to a joinable std::thread,
  // which calls std::terminate.
  void Watch(vistrelon::EventLoop& loop, recorder::Recorder& recorder) {
    waiter_ = std::thread([this, &loop, &recorder] {
      const timespec poll{0, 100 * 1000 * 1000};
      while (!done_) {
        // Returns the signal taken, or -1 once 100 ms pass with none; -1 matches no branch, so the
        // loop just checks done_ again.
        const int signal = sigtimedwait(&set_, nullptr, &poll);
        if (signal == SIGHUP) {
          // Posted rather than called, so the rescan runs on the loop's thread.
          loop.Post([&recorder] { recorder.LookAtViews(); });
        } else if (signal == SIGINT || signal == SIGTERM) {
          // Stored before Quit, so a check of Stopped() made once the loop stops already sees it.
          received_ = signal;
          loop.Quit();
        }
      }
    });
  }
  bool Stopped() const { return received_ != 0; }

 private:
  sigset_t set_{};
  // done_ is written by the destructor and read by the waiter, and received_ is written by the
  // waiter and read by main, so both are atomic.
  std::atomic<bool> done_{false};
  std::atomic<int> received_{0};
  std::thread waiter_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // A trailing --name with no value fails this test and is reported as an unknown argument.
    if (a == "--name" && i + 1 < argc) {
      name = argv[++i];
      if (!recorder::ValidRecorderName(name)) {
        std::fprintf(stderr,
                     "vistrelon-recorder: --name takes 1 to 64 printable characters "
                     "without blanks\n%s",
                     kUsage);
        return 2;
      }
      continue;
    }
    std::fprintf(stderr, "vistrelon-recorder: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
    return 2;
  }
  // Made before StartCommonServices, so the threads those services start inherit the blocked
  // signals.
  Signals signals;
  vistrelon::StartCommonServices();
  vistrelon::LoadLanguageFile("");
  std::string errorText;
  // Each failure from here on undoes the startup in reverse before exit status 1: ADSFinalize once
  // the database is open, then StopCommonServices.
  if (!vistrelon::ADSInitializeWithTables(vistrelon::DataFolder(), errorText,
                                          vistrelon::DatabaseUrlSetting())) {
    std::fprintf(stderr, "%s\n", errorText.c_str());
    vistrelon::WriteErrorLog(errorText);
    vistrelon::StopCommonServices();
    return 1;
  }
  if (const auto& opening = vistrelon::LastSchemaOpening(); !opening.needsRelease.empty()) {
    // Recording into a database this release may only read would lose every segment's row.
    const std::string refusal = "vistrelon-recorder: the database needs Vistrelon " +
                                opening.needsRelease + " or later to record (this is " +
                                vistrelon::ThisRelease() + ")";
    std::fprintf(stderr, "%s\n", refusal.c_str());
    vistrelon::WriteErrorLog(refusal);
    vistrelon::ADSFinalize();
    vistrelon::StopCommonServices();
    return 1;
  }
  if (name.empty()) name = recorder::DefaultRecorderName();
  int status = 0;
  {
    auto loop = std::make_shared<vistrelon::EventLoop>();
    const std::string database = vistrelon::DatabaseUrlSetting();
    const bool shared =
        database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
    recorder::Recorder recorder(loop, name, vistrelon::ReadRecorderSettings(),
                                vistrelon::LoadSessionOptions(), shared ? database : "");
    std::printf("recorder %s: segments under %sRecordings/\n", name.c_str(),
                recorder.Context().root.c_str());
    std::fflush(stdout);
    // Watched only now, after the recorder exists, because a SIGHUP posts a call to it.
    signals.Watch(*loop, recorder);
    vistrelon::web::ViewDirectory directory;
    directory.SetRecorder(name, recorder.Context().root + "Recordings/");
    recorder.PublishTo(directory);
    vistrelon::web::WebService web(directory, VISTRELON_VERSION);
    // A recorder that fails to start still goes through the web and recorder Stop calls below,
    // with status 1.
    if (!recorder.Start(errorText)) {
      std::fprintf(stderr, "%s\n", errorText.c_str());
      status = 1;
    } else {
      // Recording runs first; a page that cannot be served is said and changes nothing else.
      std::string message;
      // A failed start puts its error text in message. A started server may leave a message too,
      // and either one is printed and logged.
      if (!web.Start(vistrelon::DataFolder(), shared ? database : "", message, errorText))
        message = errorText;
      if (!message.empty()) {
        std::printf("recorder %s: %s\n", name.c_str(), message.c_str());
        vistrelon::WriteErrorLog("vistrelon-recorder " + name + ": " + message);
      }
      for (const auto& address : web.Addresses())
        std::printf("recorder %s: web page at %s\n", name.c_str(), address.c_str());
      // Flushed so these lines appear before the loop blocks. The loop then runs in hour-long
      // spans until SIGINT or SIGTERM sets Stopped, and SIGHUP rescans run inside it.
      std::fflush(stdout);
      while (!signals.Stopped()) loop->RunFor(std::chrono::hours(1));
    }
    // The web page stops before the recorder it publishes.
    web.Stop();
    recorder.Stop();
    std::printf("recorder %s: stopped\n", name.c_str());
  }
  // Reached only after the inner block has destroyed the recorder, web page and loop, so the
  // database closes once nothing records into it.
  vistrelon::ADSFinalize();
  vistrelon::StopCommonServices();
  return status;
}
