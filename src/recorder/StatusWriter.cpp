/*
 * Keeps this recorder's rows of the status table current. Due lets Write run once 5 s have passed
 * since the last write. Write upserts each recorded view's row, then one row per view that waits
 * for an absent recorder. Remove and RemoveAll delete rows under this recorder's name. Every call
 * asserts the owner thread.
 */
#include "recorder/StatusWriter.h"

#include "data/registry/RecorderStatus.h"
#include "engine/thread/ThreadCheck.h"
#include "recorder/RecorderLog.h"

namespace recorder {

namespace {

constexpr std::int64_t kStatusEveryMs = 5000;

}  // namespace

StatusWriter::StatusWriter(const RecorderContext& context) : context_(context) {}

bool StatusWriter::Due(std::int64_t nowMs) const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // lastMs_ starts at 0, so the first check is due at once. A write stamped 10000 is due again
  // from 15000.
  return nowMs - lastMs_ >= kStatusEveryMs;
}

void StatusWriter::Write(const std::map<std::string, std::unique_ptr<ViewRecorder>>& views,
                         const std::map<std::string, std::string>& notRecorded) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // Stamped before any upsert, so a round that fails still waits the full 5 s before the next try.
  lastMs_ = context_.now();
  std::string errorText;
  for (auto& [key, view] : views)
    if (!vistrelon::UpsertRecorderStatus(view->Status(), errorText)) {
      Log(errorText);
      return;
    }
  // Said under the name of the recorder the view waits for, by every recorder that sees it.
  for (const auto& [key, only] : notRecorded) {
    vistrelon::RecorderStatusRow row;
    row.Recorder = only;
    row.ViewGUID = key;
    row.State = vistrelon::kStateNotRecorded;
    row.Reason = "only recorder " + only + " may record it, and it is not running";
    row.SinceMs = row.UpdatedMs = lastMs_;
    if (!vistrelon::UpsertRecorderStatus(row, errorText)) {
      Log(errorText);
      return;
    }
  }
}

void StatusWriter::Remove(const std::string& key) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // A row left behind goes when this recorder stops: not worth a line.
  std::string errorText;
  vistrelon::DeleteRecorderStatus(context_.name, key, errorText);
}

void StatusWriter::RemoveAll() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  std::string errorText;
  // An empty view key asks for every row of this recorder. As in Remove, a failure is not logged.
  vistrelon::DeleteRecorderStatus(context_.name, "", errorText);
}

}  // namespace recorder
