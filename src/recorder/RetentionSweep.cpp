#include "recorder/RetentionSweep.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecordingIndex.h"
#include "engine/record/MotionThumbnail.h"
#include "engine/record/RetentionPlan.h"
#include "engine/record/SegmentFiles.h"
#include "engine/thread/ThreadCheck.h"
#include "recorder/RecorderLog.h"
#include "services/RootPaths.h"
#include "services/Utilities.h"

namespace recorder {

namespace {

constexpr std::int64_t kRetentionEveryMs = 30000;

// The events of a view that lost footage go with it: those that ended before the oldest segment
// the view keeps (before the end of the newest one deleted when it keeps none), of whichever
// recorder saw them, with the pictures of this recorder (and those of earlier releases, whole
// paths under root).
void DeleteEventsBefore(const std::string& root, const std::string& name, const std::string& view,
                        std::int64_t lostUntilMs) {
  std::vector<vistrelon::RecordingRow> kept;
  std::string errorText;
  if (!vistrelon::SelectRecordings(view, std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max(), kept, errorText)) {
    Log(errorText);
    return;
  }
  const std::int64_t before = kept.empty() ? lostUntilMs : kept.front().StartMs;
  // Its own events first: their relative paths are under its root. Another recorder's relative
  // path names a file under that recorder's root, never one here.
  for (const std::string& whose : {name, std::string()}) {
    std::vector<std::string> thumbnails;
    if (!vistrelon::DeleteMotionEvents(view, before, whose, thumbnails, errorText)) {
      Log(errorText);
      return;
    }
    for (const auto& stored : thumbnails) {
      if (whose.empty() && (stored.empty() || stored[0] != '/')) continue;
      const std::string path = vistrelon::PathUnderRoot(root, stored);
      // Only the recorder's own pictures are ever deleted.
      if (!vistrelon::IsThumbnailPath(root, path)) continue;
      if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Log("cannot delete " + path + ": " + vistrelon::SystemErrorText(errno));
    }
  }
}

// The budget and the free space as of now, with the total the segments take.
vistrelon::RetentionLimits LimitsOf(const vistrelon::RecorderSettings& settings,
                                    const std::string& root, std::int64_t total,
                                    std::int64_t nowMs) {
  vistrelon::RetentionLimits limits;
  limits.budgetBytes = settings.budgetMiB << 20;
  limits.totalBytes = total;
  limits.nowUtcMs = nowMs;
  struct statvfs fs {};
  if (statvfs(root.c_str(), &fs) == 0) {
    const std::int64_t size = static_cast<std::int64_t>(fs.f_blocks) * fs.f_frsize;
    limits.freeBytes = static_cast<std::int64_t>(fs.f_bavail) * fs.f_frsize;
    limits.keepFreeBytes =
        std::max(size / 100 * settings.keepFreePercent, settings.keepFreeGiB << 30);
  }
  return limits;
}

}  // namespace

RetentionSweep::RetentionSweep(const RecorderContext& context,
                               const vistrelon::RecorderSettings& settings)
    : context_(context), settings_(settings) {}

void RetentionSweep::SetKeepDays(std::map<std::string, std::int64_t> keepDays) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  keepDays_ = std::move(keepDays);
}

void RetentionSweep::SegmentClosed() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  due_ = true;
}

bool RetentionSweep::Due(std::int64_t nowMs) const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  return due_ || nowMs - lastMs_ >= kRetentionEveryMs;
}

int RetentionSweep::Run() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  const std::int64_t now = context_.now();
  lastMs_ = now;
  due_ = false;
  std::vector<vistrelon::RecordingRow> rows;
  std::string errorText;
  std::int64_t total = 0;
  if (!vistrelon::SelectOldestClosedRecordings(context_.name, 100000, rows, errorText) ||
      !vistrelon::SumRecordingBytes(context_.name, total, errorText)) {
    Log(errorText);
    return 0;
  }
  std::vector<vistrelon::RetentionCandidate> candidates;
  std::vector<std::int64_t> keepDays;
  std::vector<const vistrelon::RecordingRow*> candidateRows;
  for (const auto& row : rows) {
    // Only the recorder's own segment files are ever deleted.
    if (row.Open || !vistrelon::IsSegmentPath(
                        context_.root, vistrelon::PathUnderRoot(context_.root, row.FilePath)))
      continue;
    candidates.push_back({row.ViewGUID, row.StartMs, row.EndMs, row.Bytes});
    const auto days = keepDays_.find(row.ViewGUID);
    keepDays.push_back(days == keepDays_.end() ? 0 : days->second);
    candidateRows.push_back(&row);
  }
  int deleted = 0;
  // Of each view that lost footage: the end of the newest segment deleted.
  std::map<std::string, std::int64_t> lostUntil;
  const vistrelon::RetentionLimits limits = LimitsOf(settings_, context_.root, total, now);
  for (std::size_t i : vistrelon::PlanRetention(candidates, keepDays, limits)) {
    const vistrelon::RecordingRow& row = *candidateRows[i];
    const std::string path = vistrelon::PathUnderRoot(context_.root, row.FilePath);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      Log("cannot delete " + path + ": " + vistrelon::SystemErrorText(errno));
      continue;
    }
    if (!vistrelon::DeleteRecording(row.Key, errorText)) Log(errorText);
    lostUntil[row.ViewGUID] = std::max(lostUntil[row.ViewGUID], row.EndMs);
    const bool expired = keepDays[i] > 0 && row.EndMs < now - keepDays[i] * 86400000;
    Log("deleted " + path + " (" +
        (expired ? "older than " + std::to_string(keepDays[i]) + " days"
                 : std::string("to keep within the disk budget and free space")) +
        ")");
    ++deleted;
  }
  for (const auto& [view, until] : lostUntil)
    DeleteEventsBefore(context_.root, context_.name, view, until);
  return deleted;
}

}  // namespace recorder
