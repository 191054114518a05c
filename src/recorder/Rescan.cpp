/*
 * Makes one recorder's index rows agree with the segment files under its root, in three passes.
 * First, whole-path rows are rewritten as relative paths. Then every segment file that is unknown,
 * open or changed in size is probed, and its row is updated or inserted. Last, rows whose file is
 * missing are deleted. Views whose lock a running recorder holds are skipped, with each lock probe
 * cached per view, and database failures become a false return with the text.
 */
#include "recorder/Rescan.h"

#include "data/camera/CameraDb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecordingIndex.h"
#include "data/registry/ViewShare.h"
#include "engine/record/SegmentFiles.h"
#include "recorder/SegmentRow.h"
#include "recorder/ViewLock.h"
#include "services/ErrorLog.h"
#include "services/ProgramFiles.h"
#include "services/RootPaths.h"
#include "services/Utilities.h"

namespace recorder {

namespace {

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  // Returns -1 for a missing or unreadable file, so callers compare it with row.Bytes or test it
  // against zero.
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

}  // namespace

bool ValidRecorderName(const std::string& name) {
  std::string parsed;
  // The name is accepted only when parsing gives it back unchanged, so any name the parser would
  // alter is rejected.
  return !name.empty() && vistrelon::ParseRecorderName(name, parsed) && parsed == name;
}

std::string DefaultRecorderName() {
  char text[256] = {0};
  // Reading one byte fewer than the buffer keeps a terminating zero after a truncated name; an
  // unusable host name falls back to "recorder".
  if (gethostname(text, sizeof text - 1) != 0 || !ValidRecorderName(text)) return "recorder";
  return text;
}

std::string LockFolder() {
  return vistrelon::SetTrailingBackslash(true, vistrelon::DataFolder()) + "RecorderLocks/";
}

bool RescanRecordings(const std::string& root, const std::string& recorderName,
                      RescanCounts& counts, std::string& errorText) {
  counts = RescanCounts{};
  errorText.clear();
  try {
    std::string failure;
    // Rows of earlier releases name the whole path; the index keeps it relative to the root.
    std::int64_t changed = 0;
    if (!vistrelon::MakeRecordingPathsRelative(recorderName, root, changed, failure) ||
        !vistrelon::MakeThumbnailPathsRelative(recorderName, root, changed, failure))
      throw std::runtime_error(failure);
    std::vector<vistrelon::RecordingRow> rows;
    // An empty view with the full time range selects every row; the loop below keeps this
    // recorder's.
    if (!vistrelon::SelectRecordings("", INT64_MIN, INT64_MAX, rows, failure))
      throw std::runtime_error(failure);
    // This recorder's rows, by the file they name under root.
    std::map<std::string, vistrelon::RecordingRow> byPath;
    for (auto& row : rows)
      if (vistrelon::SameRecorder(row.Recorder, recorderName))
        byPath[vistrelon::PathUnderRoot(root, row.FilePath)] = row;

    // Views being recorded now: their locks are held.
    std::map<std::string, bool> busy;
    const auto isBusy = [&](const std::string& viewKey) {
      auto it = busy.find(viewKey);
      if (it != busy.end()) return it->second;
      ViewLock lock;
      std::string lockError;
      // Busy means the lock was refused with no error text, so another holder has it; a refusal
      // with error text counts as free.
      const bool held = !lock.TryTake(LockFolder(), viewKey, lockError) && lockError.empty();
      // Cached, so each view's lock is tried at most once per rescan.
      busy[viewKey] = held;
      return held;
    };

    for (const std::string& path : vistrelon::ListSegmentFiles(root)) {
      std::string viewKey;
      vistrelon::IsSegmentPath(root, path, &viewKey);
      auto known = byPath.find(path);
      const bool inIndex = known != byPath.end();
      if (inIndex) {
        vistrelon::RecordingRow& row = known->second;
        const bool changed = FileSize(path) != row.Bytes;
        // A closed row whose size still matches is trusted without probing the file.
        if (!row.Open && !changed) continue;
        // Locks are tried only after the cheap checks, for files that need work.
        if (isBusy(viewKey)) continue;
      } else if (isBusy(viewKey)) {
        continue;
      }
      vistrelon::SegmentInfo info;
      bool complete = false;
      // A file that cannot be probed is counted and logged but left on disk and out of the index.
      if (!vistrelon::ProbeSegment(path, info, complete, failure)) {
        ++counts.unreadable;
        vistrelon::WriteErrorLog("RescanRecordings: " + failure);
        continue;
      }
      if (inIndex) {
        vistrelon::RecordingRow row = known->second;
        row.EndMs = info.endUtcMs;
        row.Frames = info.frames;
        row.Bytes = info.bytes;
        // A row left open was not closed by its recorder, whatever the file holds.
        row.Clean = row.Open ? false : complete;
        row.Open = false;
        if (!vistrelon::UpdateRecording(row, failure)) throw std::runtime_error(failure);
        ++counts.repaired;
      } else {
        const vistrelon::RecordingRow row =
            SegmentRow(viewKey, info, root, recorderName, false, complete);
        std::int64_t key = 0;
        if (!vistrelon::InsertRecording(row, key, failure)) throw std::runtime_error(failure);
        ++counts.added;
      }
    }

    // Rows of this recorder under this root whose file is gone.
    for (const auto& [path, row] : byPath) {
      // Only rows naming a segment path under this root are candidates, so rows of the same
      // recorder under another root stay.
      if (!vistrelon::IsSegmentPath(root, path)) continue;
      if (FileSize(path) >= 0) continue;
      std::string viewKey;
      vistrelon::IsSegmentPath(root, path, &viewKey);
      // An open row whose view is held is left to the recorder writing it.
      if (row.Open && isBusy(viewKey)) continue;
      if (!vistrelon::DeleteRecording(row.Key, failure)) throw std::runtime_error(failure);
      ++counts.removed;
    }
    return true;
  } catch (const std::exception& e) {
    // Every failure thrown above arrives here and becomes the false return with its text.
    errorText = std::string("RescanRecordings exception: ") + e.what();
    return false;
  }
}

}  // namespace recorder
