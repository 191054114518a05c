/*
 * Keeps one status row per recorder and view in CA_RECORDER_STATUS on the shared connection,
 * through bound statements. Each writer and the reader run their body inside Guarded under their
 * own name, and report through errorText. UpsertRecorderStatus relies on the table's composite
 * primary key. SelectRecorderStatus hands back rows that IsRecordingNow judges against a clock the
 * caller supplies.
 */
#include "data/registry/RecorderStatus.h"

#include <memory>
#include <stdexcept>

#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"

namespace vistrelon {

bool IsRecordingNow(const RecorderStatusRow& row, std::int64_t nowMs) {
  // Fresh means at most 30000 ms old: UpdatedMs 1000 is still recording at now 31000 but not at
  // 31001. A row stamped later than now also counts as fresh.
  return row.State == kStateRecording && nowMs - row.UpdatedMs <= kRecorderStatusFreshMs;
}

const TableShape& RecorderStatusTable() {
  // Built once on first use. The key (Recorder, ViewGUID) is the conflict target the upsert
  // depends on.
  static const TableShape table{"CA_RECORDER_STATUS",
                                {
                                    {"Recorder", "VARCHAR(64) COLLATE NOCASE NOT NULL", "''"},
                                    {"ViewGUID", "VARCHAR(32) COLLATE NOCASE NOT NULL", "''"},
                                    {"State", "VARCHAR(16) NOT NULL", "''"},
                                    {"Reason", "TEXT NOT NULL DEFAULT ''", "''"},
                                    {"SinceMs", "INTEGER NOT NULL", "0"},
                                    {"Segment", "TEXT NOT NULL DEFAULT ''", "''"},
                                    {"UpdatedMs", "INTEGER NOT NULL", "0"},
                                    {"TodaySeconds", "INTEGER NOT NULL DEFAULT 0", "0"},
                                    {"TodayBytes", "INTEGER NOT NULL DEFAULT 0", "0"},
                                },
                                {},
                                "PRIMARY KEY (Recorder, ViewGUID)"};
  return table;
}

namespace {

std::string Num(std::int64_t n) {
  return std::to_string(n);
}

}  // namespace

bool UpsertRecorderStatus(const RecorderStatusRow& row, std::string& errorText) {
  return Guarded("UpsertRecorderStatus", errorText, [&] {
    // Every parameter is bound as text, so the numbers are cast to INTEGER in the statement
    // itself. On a conflict, every column except the two key columns is replaced.
    RunBound(
        "INSERT INTO \"CA_RECORDER_STATUS\" (Recorder, ViewGUID, State, Reason, SinceMs, Segment, "
        "UpdatedMs, TodaySeconds, TodayBytes) VALUES (?, ?, ?, ?, CAST(? AS INTEGER), ?, "
        "CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER)) ON CONFLICT (Recorder, "
        "ViewGUID) DO UPDATE SET State = excluded.State, Reason = excluded.Reason, SinceMs = "
        "excluded.SinceMs, Segment = excluded.Segment, UpdatedMs = excluded.UpdatedMs, "
        "TodaySeconds = excluded.TodaySeconds, TodayBytes = excluded.TodayBytes",
        {row.Recorder, row.ViewGUID, row.State, row.Reason, Num(row.SinceMs), row.Segment,
         Num(row.UpdatedMs), Num(row.TodaySeconds), Num(row.TodayBytes)});
  });
}

bool DeleteRecorderStatus(const std::string& recorder, const std::string& viewGUID,
                          std::string& errorText) {
  return Guarded("DeleteRecorderStatus", errorText, [&] {
    // viewGUID is bound twice so that an empty key satisfies the first test and matches all of the
    // recorder's views.
    RunBound("DELETE FROM \"CA_RECORDER_STATUS\" WHERE Recorder = ? AND (? = '' OR ViewGUID = ?)",
             {recorder, viewGUID, viewGUID});
  });
}

bool DeleteUnmarkedRecorderStatus(std::string& errorText) {
  return Guarded("DeleteUnmarkedRecorderStatus", errorText, [&] {
    // A mode this release does not know counts as off, as everywhere else.
    std::string known;
    std::vector<std::string> params;
    // Builds one placeholder per mode other than off, pushed in the same order, e.g. "?, ?" for
    // two modes.
    for (const auto& mode : RecordModes())
      if (mode != kRecordOff) {
        known += known.empty() ? "?" : ", ?";
        params.push_back(mode);  // in lower case
      }
    // Views removed from CA_VIEW drop out of the subquery, so their rows are deleted too.
    // lower(trim()) lets stored modes with other case or blanks match the lower-case list.
    RunBound(
        "DELETE FROM \"CA_RECORDER_STATUS\" WHERE ViewGUID NOT IN (SELECT ViewGUID FROM "
        "\"CA_VIEW\" WHERE lower(trim(RecordMode)) IN (" +
            known + "))",
        params);
  });
}

bool SelectRecorderStatus(std::vector<RecorderStatusRow>& rows, std::string& errorText) {
  // Cleared first, so a failed query leaves no stale rows.
  rows.clear();
  return Guarded("SelectRecorderStatus", errorText, [&] {
    std::unique_ptr<AdsQuery> q;
    std::int64_t count = 0;
    std::string error;
    if (!ADS_SelectBound(kSharedConnectionName,
                         "SELECT * FROM \"CA_RECORDER_STATUS\" ORDER BY ViewGUID, UpdatedMs DESC, "
                         "Recorder",
                         {}, {}, q, count, error))
      throw std::runtime_error(error);
    // The query's order puts each view's most recently updated row first.
    for (q->First(); !q->Eof(); q->Next()) {
      RecorderStatusRow row;
      row.Recorder = q->FieldByName("Recorder");
      row.ViewGUID = q->FieldByName("ViewGUID");
      row.State = q->FieldByName("State");
      row.Reason = q->FieldByName("Reason");
      row.SinceMs = IntField(*q, "SinceMs");
      row.Segment = q->FieldByName("Segment");
      row.UpdatedMs = IntField(*q, "UpdatedMs");
      row.TodaySeconds = IntField(*q, "TodaySeconds");
      row.TodayBytes = IntField(*q, "TodayBytes");
      rows.push_back(row);
    }
  });
}

}  // namespace vistrelon
