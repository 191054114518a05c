// vistrelon-cli events [VIEW] [--from TIME] [--to TIME]: the motion events, one line per event,
// columns separated by a tab, times in local time to the tenth of a second.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "cli/TimeRange.h"
#include "cli/ViewLookup.h"
#include "data/camera/CameraDb.h"
#include "data/footage/MotionEventIndex.h"
#include "services/WallClock.h"

namespace cli {

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli events: %s\n\n%s", message.c_str(),
               CommandUsage("events").c_str());
  return 2;
}

// "YYYY-MM-DD HH:MM:SS.s"; empty for an event still going on.
std::string TenthsText(std::int64_t ms) {
  if (ms <= 0) return {};
  const std::int64_t tenths = ms / 100 % 10;
  return vistrelon::LocalTimeText(ms) + "." + std::to_string(tenths < 0 ? -tenths : tenths);
}

// One decimal, with a point whatever the locale.
std::string PercentText(double percent) {
  const long long tenths = std::llround(percent * 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

int Events(const Args& args) {
  std::string view, from, to;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--from" || a == "--to") {
      if (i + 1 >= args.size()) return Usage(a + " needs a time");
      (a == "--from" ? from : to) = args[++i];
    } else if (a.rfind("--", 0) == 0 || !view.empty()) {
      return Usage("unexpected argument \"" + a + "\"");
    } else {
      view = a;
    }
  }
  std::int64_t fromMs = 0, toMs = 0;
  std::string problem;
  if (!ParseTimeRange(from, to, fromMs, toMs, problem)) return Usage(problem);

  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  std::vector<vistrelon::TCameraViewRec> views;
  if (!vistrelon::SelectAllCameraViews(views, error)) return Fail(error);
  std::string key;
  if (!view.empty()) {
    std::string message;
    if (!FindViewKey(views, view, key, message)) return Usage(message);
  }
  std::vector<vistrelon::MotionEventRow> rows;
  if (!vistrelon::SelectMotionEvents(key, fromMs, toMs, rows, error)) return Fail(error);
  const vistrelon::FootagePlaces places = session.Places();
  for (const auto& r : rows) {
    const std::string picture = places.FileOf(r.Recorder, r.ThumbnailPath);
    std::printf("%s\t%s\t%s\t%s\t%s\n", ViewDescription(views, r.ViewGUID).c_str(),
                TenthsText(r.StartMs).c_str(), TenthsText(r.EndMs).c_str(),
                PercentText(r.PeakPercent).c_str(),
                (picture.empty() ? r.ThumbnailPath : picture).c_str());
  }
  return 0;
}

}  // namespace cli
