/*
 * Stores and reads recording segments in CA_RECORDING, binding every value as a statement
 * parameter. RowOf reads each selected row by column name into a RecordingRow and turns the 0/1
 * flags into bools. The unique index on recorder and path makes a file one row; InsertRecording
 * uses this to find the key it just inserted, and FindRecordingByPath uses it to look a file up.
 * SelectOldestClosedRecordings, DeleteRecording and SumRecordingBytes serve retention, and each
 * can be narrowed to one recorder by an empty-or-equal test.
 */
#include "data/footage/RecordingIndex.h"

#include <memory>
#include <stdexcept>

#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"

namespace vistrelon {

const TableShape& RecordingTable() {
  // A second row with the same recorder and path breaks IDX_RECORDING_FILE, so inserting a file
  // twice fails instead of making a duplicate. Recorder compares without case, so "Rec1" and
  // "rec1" are one recorder here.
  static const TableShape table{
      "CA_RECORDING",
      {
          {"RecordingID", "INTEGER PRIMARY KEY", "0"},
          {"ViewGUID", "VARCHAR(32) COLLATE NOCASE NOT NULL", "''"},
          // A path is the file system's, so it compares with case. It is relative to the root
          // of its recorder, so one path is one file of each recorder.
          {"FilePath", "TEXT NOT NULL", "''"},
          {"StartMs", "INTEGER NOT NULL", "0"},
          {"EndMs", "INTEGER NOT NULL", "0"},
          {"Frames", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"Bytes", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"Codec", "VARCHAR(16) NOT NULL DEFAULT ''", "''"},
          {"Width", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"Height", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"IsOpen", "INTEGER NOT NULL DEFAULT 1", "0"},
          {"Clean", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"Recorder", "VARCHAR(64) COLLATE NOCASE NOT NULL DEFAULT ''", "''"},
      },
      {
          "CREATE INDEX IF NOT EXISTS IDX_RECORDING_VIEW_START ON \"CA_RECORDING\" "
          "(ViewGUID, StartMs)",
          "CREATE INDEX IF NOT EXISTS IDX_RECORDING_START ON \"CA_RECORDING\" (StartMs)",
          "CREATE UNIQUE INDEX IF NOT EXISTS IDX_RECORDING_FILE ON \"CA_RECORDING\" "
          "(Recorder, FilePath)",
      }};
  return table;
}

namespace {

// Every column of the table, shared by each select here; RowOf reads by name, so their order is
// free.
constexpr const char* kColumns =
    "RecordingID, ViewGUID, FilePath, StartMs, EndMs, Frames, Bytes, Codec, Width, Height, "
    "IsOpen, Clean, Recorder";

std::string Num(std::int64_t n) {
  return std::to_string(n);
}

RecordingRow RowOf(const AdsQuery& q) {
  RecordingRow row;
  row.Key = IntField(q, "RecordingID");
  row.ViewGUID = q.FieldByName("ViewGUID");
  row.FilePath = q.FieldByName("FilePath");
  row.StartMs = IntField(q, "StartMs");
  row.EndMs = IntField(q, "EndMs");
  row.Frames = IntField(q, "Frames");
  row.Bytes = IntField(q, "Bytes");
  row.Codec = q.FieldByName("Codec");
  row.Width = static_cast<int>(IntField(q, "Width"));
  row.Height = static_cast<int>(IntField(q, "Height"));
  // Any nonzero value reads as true, which matches the 0 and 1 that the writes store.
  row.Open = IntField(q, "IsOpen") != 0;
  row.Clean = IntField(q, "Clean") != 0;
  row.Recorder = q.FieldByName("Recorder");
  return row;
}

std::vector<RecordingRow> RowsOf(AdsQuery& q) {
  std::vector<RecordingRow> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(RowOf(q));
  return rows;
}

}  // namespace

bool InsertRecording(const RecordingRow& row, std::int64_t& key, std::string& errorText) {
  return Guarded("InsertRecording", errorText, [&] {
    RunBound(
        "INSERT INTO \"CA_RECORDING\" (ViewGUID, FilePath, StartMs, EndMs, Frames, Bytes, Codec, "
        "Width, Height, IsOpen, Clean, Recorder) VALUES (?, ?, CAST(? AS INTEGER), "
        "CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), ?, CAST(? AS INTEGER), "
        "CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), ?)",
        {row.ViewGUID, row.FilePath, Num(row.StartMs), Num(row.EndMs), Num(row.Frames),
         Num(row.Bytes), row.Codec, Num(row.Width), Num(row.Height), Num(row.Open ? 1 : 0),
         Num(row.Clean ? 1 : 0), row.Recorder});
    // A file is one row, so its recorder and path find the key.
    auto q =
        SelectBound("SELECT RecordingID FROM \"CA_RECORDING\" WHERE Recorder = ? AND FilePath = ?",
                    {row.Recorder, row.FilePath});
    // No row for that recorder and path means the insert left nothing to find, so no key is set.
    if (q->RecordCount() == 0) throw std::runtime_error("the new row is gone: " + row.FilePath);
    q->First();
    key = IntField(*q, "RecordingID");
  });
}

bool UpdateRecording(const RecordingRow& row, std::string& errorText) {
  return Guarded("UpdateRecording", errorText, [&] {
    const auto changed = RunBound(
        "UPDATE \"CA_RECORDING\" SET EndMs = CAST(? AS INTEGER), Frames = CAST(? AS INTEGER), "
        "Bytes = CAST(? AS INTEGER), IsOpen = CAST(? AS INTEGER), Clean = CAST(? AS INTEGER) "
        "WHERE RecordingID = CAST(? AS INTEGER)",
        {Num(row.EndMs), Num(row.Frames), Num(row.Bytes), Num(row.Open ? 1 : 0),
         Num(row.Clean ? 1 : 0), Num(row.Key)});
    // RunBound gives the number of rows changed; zero means no row has that key.
    if (changed == 0) throw std::runtime_error("there is no recording " + Num(row.Key));
  });
}

bool SelectRecordings(const std::string& viewGUID, std::int64_t fromMs, std::int64_t toMs,
                      std::vector<RecordingRow>& rows, std::string& errorText) {
  rows.clear();
  return Guarded("SelectRecordings", errorText, [&] {
    // Both ends are included: a segment of 1000..2000 is in the span 2000..3000, because 1000 <=
    // 3000 and 2000 >= 2000. The view is bound twice because each placeholder takes its own value.
    auto q = SelectBound(std::string("SELECT ") + kColumns +
                             " FROM \"CA_RECORDING\" WHERE (? = '' OR ViewGUID = ?) AND "
                             "StartMs <= CAST(? AS INTEGER) AND EndMs >= CAST(? AS INTEGER) "
                             "ORDER BY StartMs, ViewGUID, RecordingID",
                         {viewGUID, viewGUID, Num(toMs), Num(fromMs)});
    rows = RowsOf(*q);
  });
}

bool SelectOldestClosedRecordings(const std::string& recorder, int limit,
                                  std::vector<RecordingRow>& rows, std::string& errorText) {
  rows.clear();
  return Guarded("SelectOldestClosedRecordings", errorText, [&] {
    // A negative limit is sent as 0, which returns no rows; in SQLite a negative LIMIT would mean
    // no limit at all. RecordingID breaks ties between segments with the same start.
    auto q = SelectBound(std::string("SELECT ") + kColumns +
                             " FROM \"CA_RECORDING\" WHERE IsOpen = 0 AND (? = '' OR Recorder = ?) "
                             "ORDER BY StartMs, RecordingID LIMIT CAST(? AS INTEGER)",
                         {recorder, recorder, Num(limit < 0 ? 0 : limit)});
    rows = RowsOf(*q);
  });
}

bool DeleteRecording(std::int64_t key, std::string& errorText) {
  return Guarded("DeleteRecording", errorText, [&] {
    // The count of deleted rows is not checked, so a key that names no row still succeeds.
    RunBound("DELETE FROM \"CA_RECORDING\" WHERE RecordingID = CAST(? AS INTEGER)", {Num(key)});
  });
}

bool FindRecordingByPath(const std::string& recorder, const std::string& filePath, bool& found,
                         RecordingRow& row, std::string& errorText) {
  found = false;
  return Guarded("FindRecordingByPath", errorText, [&] {
    auto q = SelectBound(std::string("SELECT ") + kColumns +
                             " FROM \"CA_RECORDING\" WHERE Recorder = ? AND FilePath = ?",
                         {recorder, filePath});
    // With no row, found stays false and row keeps what the caller gave it.
    if (q->RecordCount() == 0) return;
    q->First();
    row = RowOf(*q);
    found = true;
  });
}

bool MakeRecordingPathsRelative(const std::string& recorder, const std::string& root,
                                std::int64_t& changed, std::string& errorText) {
  changed = 0;
  // changed keeps the 0 set above when MakePathsRelative throws.
  return Guarded("MakeRecordingPathsRelative", errorText,
                 [&] { changed = MakePathsRelative("CA_RECORDING", "FilePath", recorder, root); });
}

bool SumRecordingBytes(const std::string& recorder, std::int64_t& bytes, std::string& errorText) {
  bytes = 0;
  return Guarded("SumRecordingBytes", errorText, [&] {
    // coalesce turns the NULL sum of no rows into 0, and an empty recorder matches every row.
    auto q = SelectBound(
        "SELECT coalesce(sum(Bytes), 0) AS total FROM \"CA_RECORDING\" WHERE "
        "? = '' OR Recorder = ?",
        {recorder, recorder});
    q->First();
    bytes = IntField(*q, "total");
  });
}

}  // namespace vistrelon
