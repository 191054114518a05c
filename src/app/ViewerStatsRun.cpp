/*
 * Measures the viewer when VISTRELON_VIEWER_STATS holds a whole number of seconds from 3 to 3600.
 * It opens the viewer, waits a warm-up, then snapshots each tile's counters and the process and
 * window-thread CPU times. After the given seconds it prints each tile's differences and the
 * totals to stdout, closes the viewer and ends the event loop. Three single-shot timers share one
 * Run object, fired in order by their delays. The viewer is held through a QPointer, so a viewer
 * closed meanwhile gives empty snapshots instead of a dangling one.
 */
#include "app/ViewerStatsRun.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/TformViewChild.h"
#include "app/TformViewParent.h"
#include "app/Tlframe_IPCamViewer.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Counts made before this point are left out of the result, as the start snapshot is taken when it
// ends.
constexpr int kWarmUpMs = 2000;

struct TileCounts {
  std::uint64_t shown = 0, painted = 0, received = 0, decoded = 0;
};

// CPU time of the whole process, or of the calling thread (the window thread here).
std::int64_t CpuMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  // User plus system time in milliseconds: 1 s 500000 µs user and 250000 µs system gives 1000 +
  // 750 = 1750.
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Tiles are keyed by object name; a null viewer gives an empty map.
std::map<std::string, TileCounts> Snapshot(TformViewParent* viewer) {
  std::map<std::string, TileCounts> counts;
  if (!viewer) return counts;
  for (TformViewChild* tile : viewer->Tiles()) {
    const Tlframe_IPCamViewer* frame = tile->frameIPCamViewer;
    TileCounts& c = counts[tile->objectName().toStdString()];
    c.shown = frame->FramesShown();
    c.painted = frame->FramesPainted();
    c.received = frame->Stats().framesReceived;
    c.decoded = frame->Stats().framesDecoded;
  }
  return counts;
}

struct Run {
  QPointer<TformViewParent> viewer;
  std::map<std::string, TileCounts> start;
  std::int64_t startCpuMs = 0;
  std::int64_t startWindowCpuMs = 0;
  std::chrono::steady_clock::time_point startTime;
};

}  // namespace

bool StartViewerStatsRun(Tlform* mainWindow) {
  const char* text = std::getenv("VISTRELON_VIEWER_STATS");
  if (!text) return false;
  // A text not read as 3..3600 gives 0: "10" runs ten seconds, while "2" or "abc" prints the hint
  // and starts no run.
  const auto seconds = static_cast<long>(DecimalInRange(text, 4, 3, 3600, 0));
  if (seconds == 0) {
    std::fprintf(stderr, "VISTRELON_VIEWER_STATS: a whole number of seconds from 3 to 3600\n");
    return false;
  }
  // Shared by the three timers, which open the viewer at 0 ms, take the start at 2000 ms and
  // report at 2000 + seconds × 1000 ms, e.g. 12000 ms for 10 s.
  auto run = std::make_shared<Run>();
  QTimer::singleShot(0, [run, mainWindow] { run->viewer = ShowForm_ViewParent(mainWindow, 1); });
  QTimer::singleShot(kWarmUpMs, [run] {
    run->start = Snapshot(run->viewer);
    run->startCpuMs = CpuMs(RUSAGE_SELF);
    run->startWindowCpuMs = CpuMs(RUSAGE_THREAD);
    run->startTime = std::chrono::steady_clock::now();
  });
  QTimer::singleShot(kWarmUpMs + static_cast<int>(seconds) * 1000, [run] {
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t cpuMs = CpuMs(RUSAGE_SELF) - run->startCpuMs;
    const std::int64_t windowCpuMs = CpuMs(RUSAGE_THREAD) - run->startWindowCpuMs;
    const double elapsed = std::chrono::duration<double>(now - run->startTime).count();
    TileCounts total;
    const auto end = Snapshot(run->viewer);
    for (const auto& [name, c] : end) {
      // A tile not in the start snapshot gets a zero entry here, so its whole counts are reported.
      const TileCounts& s = run->start[name];
      TileCounts d{c.shown - s.shown, c.painted - s.painted, c.received - s.received,
                   c.decoded - s.decoded};
      int width = 0, height = 0;
      const char* stream = "main";
      // Size and stream are read from the tile at report time, not followed over the run.
      if (run->viewer)
        for (TformViewChild* tile : run->viewer->Tiles())
          if (tile->objectName().toStdString() == name) {
            width = tile->frameIPCamViewer->Stats().width;
            height = tile->frameIPCamViewer->Stats().height;
            if (tile->ShowsSecondStream()) stream = "second";
          }
      std::printf(
          "tile %s shown %llu painted %llu received %llu decoded %llu stream %s size %dx%d\n",
          name.c_str(), static_cast<unsigned long long>(d.shown),
          static_cast<unsigned long long>(d.painted), static_cast<unsigned long long>(d.received),
          static_cast<unsigned long long>(d.decoded), stream, width, height);
      total.shown += d.shown;
      total.painted += d.painted;
      total.received += d.received;
      total.decoded += d.decoded;
    }
    std::printf(
        "total tiles %zu seconds %.2f shown %llu painted %llu received %llu cpu_ms %lld "
        "window_thread_cpu_ms %lld\n",
        end.size(), elapsed, static_cast<unsigned long long>(total.shown),
        static_cast<unsigned long long>(total.painted),
        static_cast<unsigned long long>(total.received), static_cast<long long>(cpuMs),
        static_cast<long long>(windowCpuMs));
    // Flushed so the printed lines are out before the event loop ends.
    std::fflush(stdout);
    // Closing the viewer disconnects every camera before the program ends.
    if (run->viewer) delete run->viewer.data();
    // Not quit(): that asks every window to close, and the main window asks the exit question.
    QCoreApplication::exit(0);
  });
  return true;
}

}  // namespace vistrelon
