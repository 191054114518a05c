// What each recorder is doing with each view it records (CA_RECORDER_STATUS in the camera
// database), so that every program on every station sharing the database reads the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/engine/TableShape.h"

namespace vistrelon {

// The states of a view, as stored and printed.
inline constexpr const char* kStateRecording = "recording";
inline constexpr const char* kStateReconnecting = "reconnecting";
inline constexpr const char* kStateRefused = "refused";
inline constexpr const char* kStateDiskFull = "disk full";
inline constexpr const char* kStateNotRecorded = "not recorded";

// A row not updated for this long is a recorder's last word, not what it does now (it ended
// or died).
inline constexpr std::int64_t kRecorderStatusFreshMs = 30000;

// Times are milliseconds since the Unix epoch, UTC.
struct RecorderStatusRow {
  std::string Recorder;
  std::string ViewGUID;
  std::string State;
  std::string Reason;
  std::int64_t SinceMs = 0;
  std::string Segment;  // the file being written; empty when none is
  std::int64_t UpdatedMs = 0;
  std::int64_t TodaySeconds = 0;
  std::int64_t TodayBytes = 0;
};

// Whether the row says its recorder is recording the view now.
bool IsRecordingNow(const RecorderStatusRow& row, std::int64_t nowMs);

// The table, made by CreateCameraTables.
const TableShape& RecorderStatusTable();

// Stores one view's status for its recorder, replacing the one before.
// "UpsertRecorderStatus exception: " + message.
bool UpsertRecorderStatus(const RecorderStatusRow& row, std::string& errorText);
// Deletes the rows of one recorder: of one view, or of all its views for an empty key.
// "DeleteRecorderStatus exception: " + message.
bool DeleteRecorderStatus(const std::string& recorder, const std::string& viewGUID,
                          std::string& errorText);
// Deletes the rows of views that are no longer marked for recording (mode off) or no longer
// exist. "DeleteUnmarkedRecorderStatus exception: " + message.
bool DeleteUnmarkedRecorderStatus(std::string& errorText);
// Every row, by view and then by last update, newest first.
// "SelectRecorderStatus exception: " + message.
bool SelectRecorderStatus(std::vector<RecorderStatusRow>& rows, std::string& errorText);

}  // namespace vistrelon
