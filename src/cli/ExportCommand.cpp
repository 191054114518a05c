// vistrelon-cli export VIEW --from TIME --to TIME -o FILE.mp4 [--h264]: a span of a view's
// recorded segments into one MP4 file, as the timeline's export does.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/DataSession.h"
#include "cli/TimeRange.h"
#include "cli/ViewLookup.h"
#include "data/camera/CameraDb.h"
#include "data/footage/RecordingIndex.h"
#include "engine/play/ClipExport.h"
#include "services/WallClock.h"

namespace cli {

namespace {

// Exit status 2 marks a usage error, apart from 1, which is a failure that Fail prints and logs.
int Usage(const std::string& message) {
  std::fprintf(stderr, "vistrelon-cli export: %s\n\n%s", message.c_str(),
               CommandUsage("export").c_str());
  return 2;
}

}  // namespace

int Export(const Args& args) {
  std::string view, from, to, output;
  vistrelon::ClipExportOptions options;
  // Options may come in any order. Each option that takes a value uses up the next argument, and
  // exactly one word without a leading dash names the view.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--from" || a == "--to") {
      if (i + 1 >= args.size()) return Usage(a + " needs a time");
      (a == "--from" ? from : to) = args[++i];
    } else if (a == "-o") {
      if (i + 1 >= args.size()) return Usage("-o needs a file name");
      output = args[++i];
    } else if (a == "--h264") {
      // The result line later says "encoded to H.264" instead of "copied" when the export chose to
      // encode.
      options.hevcToH264 = true;
    } else if (a.rfind("-", 0) == 0 || !view.empty()) {
      return Usage("unexpected argument \"" + a + "\"");
    } else {
      view = a;
    }
  }
  if (view.empty()) return Usage("which view?");
  // A clip needs both ends of its span, so both options are required here before ParseTimeRange
  // runs.
  if (from.empty() || to.empty()) return Usage("--from and --to are needed");
  if (output.empty()) return Usage("-o FILE.mp4 is needed");
  std::int64_t fromMs = 0, toMs = 0;
  std::string problem;
  if (!ParseTimeRange(from, to, fromMs, toMs, problem)) return Usage(problem);
  // An empty or reversed span is refused before anything is opened; for example, equal --from and
  // --to give fromMs == toMs and exit status 2.
  if (fromMs >= toMs) return Usage("--from is not earlier than --to");

  // The session starts only after every argument has been checked, so a usage error starts no
  // services.
  DataSession session;
  std::string error;
  if (!session.Open(error)) return Fail(error);
  std::vector<vistrelon::TCameraViewRec> views;
  if (!vistrelon::SelectAllCameraViews(views, error)) return Fail(error);
  std::string key, message;
  if (!FindViewKey(views, view, key, message)) return Usage(message);
  std::vector<vistrelon::RecordingRow> rows;
  if (!vistrelon::SelectRecordings(key, fromMs, toMs, rows, error)) return Fail(error);
  std::vector<vistrelon::SequenceFile> files;
  const vistrelon::FootagePlaces places = session.Places();
  for (const auto& r : rows) {
    // ReadableFileOf comes back empty when this machine cannot use the segment. FileOf is then
    // asked only to tell the message apart: with no path the recorder's root is unknown, and with
    // a path the file cannot be read.
    const std::string file = places.ReadableFileOf(r.Recorder, r.FilePath);
    // A clip with a hole where another machine's footage was would pass for the whole span.
    if (file.empty()) {
      const std::string where = places.FileOf(r.Recorder, r.FilePath);
      return Fail("the footage from " + vistrelon::LocalTimeText(r.StartMs) + " to " +
                  vistrelon::LocalTimeText(r.EndMs) + " was recorded by recorder " + r.Recorder +
                  (where.empty() ? ", whose root this machine does not know"
                                 : " and cannot be read here: " + where) +
                  " (\"Recorder\"/\"Roots\" says where this machine finds a recorder's root)");
    }
    // The segments keep the order in which SelectRecordings returned them, and each carries its
    // own start and end so that ExportClip can cut the span.
    files.push_back({file, r.StartMs, r.EndMs});
  }
  vistrelon::ClipExportResult result;
  // shown starts at -1 so that the first callback prints a line, even at part 0.
  int shown = -1;
  const bool ok = vistrelon::ExportClip(
      files, fromMs, toMs, output, options,
      [&](double part) {
        // A line per tenth, on standard error, so that standard output holds the result only.
        const int tenth = static_cast<int>(part * 10);
        // Truncation puts part 0.37 in tenth 3, printed as "30%". Later calls within the same
        // tenth print nothing.
        if (tenth != shown) {
          shown = tenth;
          std::fprintf(stderr, "%d%%\n", tenth * 10);
        }
        // The callback returns true on every call.
        return true;
      },
      result, error);
  if (!ok) return Fail(error);
  // One tab-separated line on standard output: the file, the span the clip covers as ExportClip
  // reports it, the frame count, and whether the video was copied or encoded.
  std::printf("%s\t%s\t%s\t%" PRId64 " frames\t%s\n", output.c_str(),
              vistrelon::LocalTimeText(result.startUtcMs).c_str(),
              vistrelon::LocalTimeText(result.endUtcMs).c_str(), result.frames,
              result.copied ? "copied" : "encoded to H.264");
  return 0;
}

}  // namespace cli
