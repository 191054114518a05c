/*
 * Stores and reads motion events in CA_MOTION_EVENT, binding every value as a statement parameter.
 * Writes pass the peak through Hundredths, which clamps it and stores an integer, and RowOf
 * divides it back by 100 when rows are read by column name. InsertMotionEvent learns the new key
 * from the connection's last insert, while update and select work by key or by view and time span.
 * DeleteMotionEvents reads the thumbnail paths and deletes the same rows inside one immediate
 * transaction, so the list it returns names exactly the deleted rows.
 */
#include "data/footage/MotionEventIndex.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"

namespace vistrelon {

// Built on the first call, and every later call returns the same object.
const TableShape& MotionEventTable() {
  static const TableShape table{
      "CA_MOTION_EVENT",
      {
          {"EventID", "INTEGER PRIMARY KEY", "0"},
          {"ViewGUID", "VARCHAR(32) COLLATE NOCASE NOT NULL", "''"},
          {"StartMs", "INTEGER NOT NULL", "0"},
          {"EndMs", "INTEGER NOT NULL DEFAULT 0", "0"},
          // In hundredths of a per cent, so that the figure reads back as it was written.
          {"PeakHundredths", "INTEGER NOT NULL DEFAULT 0", "0"},
          // A path is the file system's, so it compares with case.
          {"ThumbnailPath", "TEXT NOT NULL DEFAULT ''", "''"},
          {"Recorder", "VARCHAR(64) COLLATE NOCASE NOT NULL DEFAULT ''", "''"},
      },
      {
          "CREATE INDEX IF NOT EXISTS IDX_MOTION_EVENT_VIEW_START ON \"CA_MOTION_EVENT\" "
          "(ViewGUID, StartMs)",
          "CREATE INDEX IF NOT EXISTS IDX_MOTION_EVENT_START ON \"CA_MOTION_EVENT\" (StartMs)",
      }};
  return table;
}

namespace {

constexpr const char* kColumns =
    "EventID, ViewGUID, StartMs, EndMs, PeakHundredths, ThumbnailPath, Recorder";

std::string Num(std::int64_t n) {
  return std::to_string(n);
}

// Clamps to 0..100 before scaling, so NaN, infinities and negatives store 0 and 250 stores 10000.
// For example, 37.456 becomes 3745.6 and rounds to 3746, which reads back as 37.46.
std::string Hundredths(double percent) {
  if (!std::isfinite(percent) || percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  return Num(std::llround(percent * 100));
}

MotionEventRow RowOf(const AdsQuery& q) {
  MotionEventRow row;
  row.Key = IntField(q, "EventID");
  row.ViewGUID = q.FieldByName("ViewGUID");
  row.StartMs = IntField(q, "StartMs");
  row.EndMs = IntField(q, "EndMs");
  row.PeakPercent = static_cast<double>(IntField(q, "PeakHundredths")) / 100.0;
  row.ThumbnailPath = q.FieldByName("ThumbnailPath");
  row.Recorder = q.FieldByName("Recorder");
  return row;
}

}  // namespace

bool InsertMotionEvent(const MotionEventRow& row, std::int64_t& key, std::string& errorText) {
  return Guarded("InsertMotionEvent", errorText, [&] {
    RunBound(
        "INSERT INTO \"CA_MOTION_EVENT\" (ViewGUID, StartMs, EndMs, PeakHundredths, "
        "ThumbnailPath, Recorder) VALUES (?, CAST(? AS INTEGER), CAST(? AS INTEGER), "
        "CAST(? AS INTEGER), ?, ?)",
        {row.ViewGUID, Num(row.StartMs), Num(row.EndMs), Hundredths(row.PeakPercent),
         row.ThumbnailPath, row.Recorder});
    // The key of this connection's own last insert; the connection serves one thread.
    auto q = SelectBound("SELECT last_insert_rowid() AS id", {});
    q->First();
    key = IntField(*q, "id");
    // A zero rowid means the connection saw no insert, so the key would name no row.
    if (key == 0) throw std::runtime_error("the new row has no key");
  });
}

bool UpdateMotionEvent(const MotionEventRow& row, std::string& errorText) {
  return Guarded("UpdateMotionEvent", errorText, [&] {
    const auto changed = RunBound(
        "UPDATE \"CA_MOTION_EVENT\" SET EndMs = CAST(? AS INTEGER), PeakHundredths = "
        "CAST(? AS INTEGER), ThumbnailPath = ? WHERE EventID = CAST(? AS INTEGER)",
        {Num(row.EndMs), Hundredths(row.PeakPercent), row.ThumbnailPath, Num(row.Key)});
    // RunBound gives the number of rows changed; zero means the key names no row.
    if (changed == 0) throw std::runtime_error("there is no motion event " + Num(row.Key));
  });
}

bool SelectMotionEvents(const std::string& viewGUID, std::int64_t fromMs, std::int64_t toMs,
                        std::vector<MotionEventRow>& rows, std::string& errorText) {
  rows.clear();
  return Guarded("SelectMotionEvents", errorText, [&] {
    // An event overlaps when it starts at or before toMs and either is still going on (EndMs 0) or
    // ends at or after fromMs. One of 100..200 is in the span 150..300, and one still going on
    // since 100 is in any span reaching 100. The view is bound twice because each placeholder
    // takes its own value.
    auto q = SelectBound(std::string("SELECT ") + kColumns +
                             " FROM \"CA_MOTION_EVENT\" WHERE (? = '' OR ViewGUID = ?) AND "
                             "StartMs <= CAST(? AS INTEGER) AND (EndMs = 0 OR EndMs >= "
                             "CAST(? AS INTEGER)) ORDER BY StartMs, ViewGUID, EventID",
                         {viewGUID, viewGUID, Num(toMs), Num(fromMs)});
    // Rows are appended one by one, so a failure part way leaves the rows read before it in rows.
    for (q->First(); !q->Eof(); q->Next()) rows.push_back(RowOf(*q));
  });
}

bool DeleteMotionEvents(const std::string& viewGUID, std::int64_t beforeMs,
                        const std::string& recorder, std::vector<std::string>& thumbnails,
                        std::string& errorText) {
  thumbnails.clear();
  return Guarded("DeleteMotionEvents", errorText, [&] {
    const std::string where =
        " FROM \"CA_MOTION_EVENT\" WHERE (? = '' OR ViewGUID = ?) AND (? = '' OR Recorder = ?) "
        "AND EndMs <> 0 AND EndMs < CAST(? AS INTEGER)";
    const std::vector<std::string> params = {viewGUID, viewGUID, recorder, recorder, Num(beforeMs)};
    // Taking the write lock at the start keeps other writers out between reading the paths and
    // deleting the rows, so the paths read are those of the rows deleted.
    RunBound("BEGIN IMMEDIATE");
    try {
      auto q = SelectBound("SELECT ThumbnailPath" + where, params);
      std::vector<std::string> paths;
      for (q->First(); !q->Eof(); q->Next())
        if (!q->FieldByName("ThumbnailPath").empty())
          paths.push_back(q->FieldByName("ThumbnailPath"));
      // Finishes the read statement before the DELETE runs on the same connection.
      q.reset();
      RunBound("DELETE" + where, params);
      RunBound("COMMIT");
      // Filled only after COMMIT, so on any failure thumbnails stays empty.
      thumbnails = std::move(paths);
    } catch (...) {
      std::int64_t rows = 0;
      std::string ignored;
      // Rolled back outside RunBound with its error ignored, so the exception rethrown next is the
      // original one.
      ADS_ExecQuery(kSharedConnectionName, "ROLLBACK", {}, rows, ignored);
      throw;
    }
  });
}

bool MakeThumbnailPathsRelative(const std::string& recorder, const std::string& root,
                                std::int64_t& changed, std::string& errorText) {
  changed = 0;
  return Guarded("MakeThumbnailPathsRelative", errorText, [&] {
    changed = MakePathsRelative("CA_MOTION_EVENT", "ThumbnailPath", recorder, root);
  });
}

}  // namespace vistrelon
