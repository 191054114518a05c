// vistrelon-cli recordings [VIEW] [--from TIME] [--to TIME]: the recorder's index, one line per
// segment, columns separated by a tab, times in local time.
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "cli/TimeRange.h"
#include "cli/ViewLookup.h"
#include "data/camera/CameraDb.h"
#include "data/footage/RecordingIndex.h"
#include "recorder/Rescan.h"
#include "services/RecorderSettings.h"
#include "services/WallClock.h"

namespace cli {

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli recordings: %s\n\n%s", message.c_str(),
               CommandUsage("recordings").c_str());
  return 2;
}

}  // namespace

int Recordings(const Args& args) {
  std::string view, from, to, recorderName;
  bool rescan = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--from" || a == "--to") {
      if (i + 1 >= args.size()) return Usage(a + " needs a time");
      (a == "--from" ? from : to) = args[++i];
    } else if (a == "--rescan") {
      rescan = true;
    } else if (a == "--name") {
      if (i + 1 >= args.size() || !recorder::ValidRecorderName(args[i + 1]))
        return Usage("--name needs a recorder's name (1 to 64 printable characters, no blanks)");
      recorderName = args[++i];
    } else if (a.rfind("--", 0) == 0 || !view.empty()) {
      return Usage("unexpected argument \"" + a + "\"");
    } else {
      view = a;
    }
  }
  if (rescan && (!view.empty() || !from.empty() || !to.empty()))
    return Usage("--rescan takes no view and no times");
  if (!recorderName.empty() && !rescan) return Usage("--name goes with --rescan");
  std::int64_t fromMs = 0, toMs = 0;
  std::string problem;
  if (!ParseTimeRange(from, to, fromMs, toMs, problem)) return Usage(problem);

  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  if (rescan) {
    // The rows of the recorder of this machine (or of --name), under its root.
    recorder::RescanCounts counts;
    const std::string root = vistrelon::ReadRecorderSettings().root;
    if (!recorder::RescanRecordings(
            root, recorderName.empty() ? recorder::DefaultRecorderName() : recorderName, counts,
            error))
      return Fail(error);
    std::printf("%d added, %d completed, %d removed, %d unreadable\n", counts.added,
                counts.repaired, counts.removed, counts.unreadable);
    return 0;
  }
  std::vector<vistrelon::TCameraViewRec> views;
  if (!vistrelon::SelectAllCameraViews(views, error)) return Fail(error);
  std::string key;
  if (!view.empty()) {
    std::string message;
    if (!FindViewKey(views, view, key, message)) return Usage(message);
  }
  std::vector<vistrelon::RecordingRow> rows;
  if (!vistrelon::SelectRecordings(key, fromMs, toMs, rows, error)) return Fail(error);
  const vistrelon::FootagePlaces places = session.Places();
  for (const auto& r : rows) {
    // The file where this machine finds it; the path within its recorder's root when it does not
    // know that root. The recorder that wrote it comes last: it says where it lies.
    const std::string file = places.FileOf(r.Recorder, r.FilePath);
    std::printf("%s\t%s\t%s\t%" PRId64 "\t%" PRId64 "\t%s\t%s\n",
                ViewDescription(views, r.ViewGUID).c_str(),
                vistrelon::LocalTimeText(r.StartMs).c_str(),
                vistrelon::LocalTimeText(r.EndMs).c_str(), r.Frames, r.Bytes,
                (file.empty() ? r.FilePath : file).c_str(), r.Recorder.c_str());
  }
  return 0;
}

}  // namespace cli
