// vistrelon-cli recorder status: one line per view marked for recording, columns separated by
// a tab: description, recorder, state (with its reason and since when), segment being
// written, today's hours and bytes.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "data/camera/CameraDb.h"
#include "data/registry/RecorderStatus.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

namespace cli {

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli recorder: %s\n\n%s", message.c_str(),
               CommandUsage("recorder").c_str());
  return 2;
}

}  // namespace

int Recorder(const Args& args) {
  if (args.empty()) return Usage("say what: status");
  if (args[0] != "status") return Usage("unknown recorder command \"" + args[0] + "\"");
  if (args.size() > 1) return Usage("unexpected argument \"" + args[1] + "\"");

  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  std::vector<vistrelon::TCameraViewRec> views;
  std::vector<vistrelon::RecorderStatusRow> statuses;
  if (!vistrelon::SelectAllCameraViews(views, error)) return Fail(error);
  if (!vistrelon::SelectRecorderStatus(statuses, error)) return Fail(error);
  const std::int64_t now = vistrelon::WallClockMs();
  const std::int64_t today = vistrelon::LocalDayStartMs(now);
  for (const auto& v : views) {
    if (v.RecordMode == vistrelon::kRecordOff) continue;
    // The newest word of any recorder on this view (the rows come newest first).
    const vistrelon::RecorderStatusRow* status = nullptr;
    for (const auto& s : statuses)
      if (vistrelon::SameText(s.ViewGUID, v.ViewGUID)) {
        status = &s;
        break;
      }
    std::string recorder, state = vistrelon::kStateNotRecorded, segment;
    std::int64_t seconds = 0, bytes = 0;
    if (!status) {
      if (v.Enabled != vistrelon::kFlagOn)
        state += " (the view is not enabled)";
      else if (!vistrelon::Trim(v.Recorder).empty())
        state += " (only the recorder " + vistrelon::Trim(v.Recorder) + " may record it)";
    } else {
      recorder = status->Recorder;
      if (now - status->UpdatedMs > vistrelon::kRecorderStatusFreshMs) {
        // A recorder that has gone quiet records nothing, whatever it said last.
        state += " (no word from the recorder since " +
                 vistrelon::LocalTimeText(status->UpdatedMs) + ")";
      } else {
        state = status->State;
        if (!status->Reason.empty()) state += " (" + status->Reason + ")";
        state += " since " + vistrelon::LocalTimeText(status->SinceMs);
        segment = status->Segment;
      }
      if (status->UpdatedMs >= today) {
        seconds = status->TodaySeconds;
        bytes = status->TodayBytes;
      }
    }
    std::printf("%s\t%s\t%s\t%s\t%.2f\t%" PRId64 "\n", v.Description.c_str(), recorder.c_str(),
                state.c_str(), segment.c_str(), static_cast<double>(seconds) / 3600.0, bytes);
  }
  return 0;
}

}  // namespace cli
