/*
 * Keeps one row per recording file in CA_RECORDING: its view, its span in milliseconds, frames,
 * bytes, codec, picture size, whether it is still open, and the recorder that wrote it.
 * RecordingTable describes the columns and indexes. The public functions run bound statements on
 * the shared connection and pass numbers as text, which the SQL casts back to INTEGER; Int reads
 * them back out. Each function wraps its body in Guarded, which turns any std::exception into
 * false and "<operation> exception: ..." in errorText. InsertRecording hands out the key that
 * UpdateRecording and DeleteRecording take.
 */
#include "data/RecordingIndex.h"

#include <memory>
#include <stdexcept>

#include "data/AdsDatabase.h"

namespace vistrelon {

// The (ViewGUID, StartMs) index serves the per-view span search. The StartMs index serves the
// oldest-first search and the span search across all views.
const TableSpec& RecordingTable() {
  static const TableSpec table{
      "CA_RECORDING",
      {
          {"RecordingID", "INTEGER PRIMARY KEY", "0"},
          {"ViewGUID", "VARCHAR(32) COLLATE NOCASE NOT NULL", "''"},
          // A path is the file system's, so it compares with case.
          {"FilePath", "TEXT NOT NULL UNIQUE", "''"},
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
      }};
  return table;
}

namespace {

// One list shared by the three full-row selects, so each of them returns every field RowOf reads.
constexpr const char* kColumns =
    "RecordingID, ViewGUID, FilePath, StartMs, EndMs, Frames, Bytes, Codec, Width, Height, "
    "IsOpen, Clean, Recorder";

// Every bound parameter here is text, so numbers go in through this and each statement casts them
// back with CAST(? AS INTEGER).
std::string Num(std::int64_t n) {
  return std::to_string(n);
}

std::unique_ptr<AdsQuery> Select(const std::string& sql, const std::vector<std::string>& params) {
  std::unique_ptr<AdsQuery> query;
  std::int64_t count = 0;
  std::string error;
  if (!ADS_SelectBound(kSharedConnectionName, sql, params, {}, query, count, error))
    throw std::runtime_error(error);
  return query;
}

std::int64_t Exec(const std::string& sql, const std::vector<std::string>& params) {
  std::int64_t rows = 0;
  std::string error;
  if (!ADS_ExecBound(kSharedConnectionName, sql, params, {}, rows, error))
    throw std::runtime_error(error);
  return rows;
}

// An empty field reads as 0. Text that is not a number makes std::stoll throw, and Guarded turns
// that into a failure.
std::int64_t Int(const AdsQuery& q, const char* field) {
  const std::string text = q.FieldByName(field);
  return text.empty() ? 0 : std::stoll(text);
}

RecordingRow RowOf(const AdsQuery& q) {
  RecordingRow row;
  row.Key = Int(q, "RecordingID");
  row.ViewGUID = q.FieldByName("ViewGUID");
  row.FilePath = q.FieldByName("FilePath");
  row.StartMs = Int(q, "StartMs");
  row.EndMs = Int(q, "EndMs");
  row.Frames = Int(q, "Frames");
  row.Bytes = Int(q, "Bytes");
  row.Codec = q.FieldByName("Codec");
  // Width and Height are narrowed to int; the other numbers stay 64-bit.
  row.Width = static_cast<int>(Int(q, "Width"));
  row.Height = static_cast<int>(Int(q, "Height"));
  row.Open = Int(q, "IsOpen") != 0;
  row.Clean = Int(q, "Clean") != 0;
  row.Recorder = q.FieldByName("Recorder");
  return row;
}

std::vector<RecordingRow> RowsOf(AdsQuery& q) {
  std::vector<RecordingRow> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(RowOf(q));
  return rows;
}

template <typename Body>
bool Guarded(const char* operation, std::string& errorText, Body body) {
  errorText.clear();
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string(operation) + " exception: " + e.what();
    return false;
  }
}

}  // namespace

bool InsertRecording(const RecordingRow& row, std::int64_t& key, std::string& errorText) {
  return Guarded("InsertRecording", errorText, [&] {
    // FilePath is UNIQUE, so inserting a path that already has a row fails here and is reported
    // through Guarded.
    Exec(
        "INSERT INTO \"CA_RECORDING\" (ViewGUID, FilePath, StartMs, EndMs, Frames, Bytes, Codec, "
        "Width, Height, IsOpen, Clean, Recorder) VALUES (?, ?, CAST(? AS INTEGER), "
        "CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), ?, CAST(? AS INTEGER), "
        "CAST(? AS INTEGER), CAST(? AS INTEGER), CAST(? AS INTEGER), ?)",
        {row.ViewGUID, row.FilePath, Num(row.StartMs), Num(row.EndMs), Num(row.Frames),
         Num(row.Bytes), row.Codec, Num(row.Width), Num(row.Height), Num(row.Open ? 1 : 0),
         Num(row.Clean ? 1 : 0), row.Recorder});
    // A file is one row, so its path finds the key.
    auto q = Select("SELECT RecordingID FROM \"CA_RECORDING\" WHERE FilePath = ?", {row.FilePath});
    // When the row cannot be read back, the insert has still happened, yet false is returned and
    // key is left unset.
    if (q->RecordCount() == 0) throw std::runtime_error("the new row is gone: " + row.FilePath);
    q->First();
    key = Int(*q, "RecordingID");
  });
}

bool UpdateRecording(const RecordingRow& row, std::string& errorText) {
  return Guarded("UpdateRecording", errorText, [&] {
    // Only the fields that grow while a file is written are changed. View, path, start, codec,
    // picture size and recorder stay as they were inserted.
    const auto changed = Exec(
        "UPDATE \"CA_RECORDING\" SET EndMs = CAST(? AS INTEGER), Frames = CAST(? AS INTEGER), "
        "Bytes = CAST(? AS INTEGER), IsOpen = CAST(? AS INTEGER), Clean = CAST(? AS INTEGER) "
        "WHERE RecordingID = CAST(? AS INTEGER)",
        {Num(row.EndMs), Num(row.Frames), Num(row.Bytes), Num(row.Open ? 1 : 0),
         Num(row.Clean ? 1 : 0), Num(row.Key)});
    // An unknown key changes 0 rows and is reported as a failure, not ignored.
    if (changed == 0) throw std::runtime_error("there is no recording " + Num(row.Key));
  });
}

bool SelectRecordings(const std::string& viewGUID, std::int64_t fromMs, std::int64_t toMs,
                      std::vector<RecordingRow>& rows, std::string& errorText) {
  rows.clear();
  return Guarded("SelectRecordings", errorText, [&] {
    // The test is an overlap with inclusive bounds: a recording from 1000 to 5000 matches a search
    // from 3000 to 9000 (1000 <= 9000 and 5000 >= 3000), and so does one ending at exactly 3000.
    // An empty viewGUID matches every view. Equal starts are ordered by view, then key.
    auto q = Select(std::string("SELECT ") + kColumns +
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
    // Open recordings are never returned. An empty recorder matches every recorder, and a negative
    // limit is sent as 0, which gives no rows.
    auto q = Select(std::string("SELECT ") + kColumns +
                        " FROM \"CA_RECORDING\" WHERE IsOpen = 0 AND (? = '' OR Recorder = ?) "
                        "ORDER BY StartMs, RecordingID LIMIT CAST(? AS INTEGER)",
                    {recorder, recorder, Num(limit < 0 ? 0 : limit)});
    rows = RowsOf(*q);
  });
}

bool DeleteRecording(std::int64_t key, std::string& errorText) {
  return Guarded("DeleteRecording", errorText, [&] {
    // An unknown key deletes nothing and still returns true, unlike UpdateRecording.
    Exec("DELETE FROM \"CA_RECORDING\" WHERE RecordingID = CAST(? AS INTEGER)", {Num(key)});
  });
}

bool FindRecordingByPath(const std::string& filePath, bool& found, RecordingRow& row,
                         std::string& errorText) {
  found = false;
  return Guarded("FindRecordingByPath", errorText, [&] {
    auto q = Select(std::string("SELECT ") + kColumns + " FROM \"CA_RECORDING\" WHERE FilePath = ?",
                    {filePath});
    // With no match, found stays false, row is untouched, and the call still succeeds.
    if (q->RecordCount() == 0) return;
    q->First();
    row = RowOf(*q);
    found = true;
  });
}

bool SumRecordingBytes(const std::string& recorder, std::int64_t& bytes, std::string& errorText) {
  bytes = 0;
  return Guarded("SumRecordingBytes", errorText, [&] {
    // coalesce makes a sum over no rows 0 instead of NULL. An empty recorder sums every recorder's
    // bytes.
    auto q = Select(
        "SELECT coalesce(sum(Bytes), 0) AS total FROM \"CA_RECORDING\" WHERE "
        "? = '' OR Recorder = ?",
        {recorder, recorder});
    q->First();
    bytes = Int(*q, "total");
  });
}

}  // namespace vistrelon
