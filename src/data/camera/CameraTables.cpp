#include "data/camera/CameraTables.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "data/camera/CameraDb.h"
#include "data/camera/CameraModelFile.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"
#include "data/engine/PgDialect.h"
#include "services/ErrorLog.h"
#include "services/IniFile.h"
#include "services/ProgramFiles.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

const std::string kCaView = "CA_VIEW";
const std::string kCaCamera = "CA_CAMERA";

template <typename Rec>
std::string ColumnSql(const TableColumn<Rec>& column) {
  const std::string name = column.name;
  const std::string width = std::to_string(column.width);
  // A password is the one text whose case counts.
  const std::string collate = name == "Password" ? "" : " COLLATE NOCASE";
  RememberColumnSpelling(name);
  // Defaults are the program's own constants, never a user's text.
  return name + " VARCHAR(" + width + ")" + collate + " NOT NULL DEFAULT '" + column.defaultValue +
         "' CHECK (length(" + name + ") <= " + width + ")";
}

template <typename Rec, std::size_t N>
std::string CreateTableSql(const std::string& table, const std::array<TableColumn<Rec>, N>& cols) {
  std::string sql = "CREATE TABLE IF NOT EXISTS \"" + table + "\" (";
  for (std::size_t i = 0; i < N; ++i) sql += (i ? ", " : "") + ColumnSql(cols[i]);
  return sql + ")";
}

}  // namespace

bool DoUpdateDatabaseIndex(std::string& errorText) {
  errorText.clear();
  const std::string folder = ADS_SharedDataFolder();
  struct Step {
    const char* table;
    const char* index;
    const char* tag;
    const char* key;
    unsigned options;
  } steps[] = {
      {"CA_VIEW.ADT", "CA_VIEW.ADI", "PK_CA_VIEW", "ViewGUID", ADS_COMPOUND | ADS_UNIQUE},
      {"CA_VIEW.ADT", "CA_VIEW.ADI", "IDX_DESCRIPTION", "Description", ADS_COMPOUND},
      {"CA_CAMERA.ADT", "CA_CAMERA.ADI", "IDX_CAMERA_GUID", "CameraGUID",
       ADS_COMPOUND | ADS_UNIQUE},
      {"CA_CAMERA.ADT", "CA_CAMERA.ADI", "IDX_MODEL", "Model", ADS_COMPOUND | ADS_UNIQUE},
  };
  for (const auto& s : steps) {
    std::string inner;
    if (!ADS_CreateIndex(folder + s.table, "", folder + s.index, s.tag, s.key, "", "", s.options,
                         inner)) {
      errorText = "DoUpdateDatabaseIndex exception: " + inner;
      return false;
    }
  }
  return true;
}

namespace {

// Whether the table was made by a release whose columns compared with case. Its first column (a
// key) tells: columns added to such a table later compare without case.
bool ComparesWithCase(const std::string& table) {
  // PostgreSQL tables were all made by a release whose columns compare without case.
  if (ADS_SharedIsPostgres()) return false;
  auto q = SelectBound(
      "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {table});
  if (q->RecordCount() == 0) return false;
  const std::string sql = AsciiUpper(q->FieldByName("sql"));
  const auto open = sql.find('(');
  const std::string first =
      open == std::string::npos ? sql : sql.substr(open, sql.find(',', open) - open);
  return first.find("COLLATE NOCASE") == std::string::npos;
}

// Rebuilds the table with the columns of this release, keeping every row and every column the
// two have in common. Its indexes go with the old table.
template <typename Rec, std::size_t N>
void RebuildTable(const std::string& table, const std::array<TableColumn<Rec>, N>& cols) {
  const std::string old = table + "_BEFORE_NOCASE";
  std::string common;
  const auto existing = TableColumns(table);
  for (const auto& c : cols)
    for (const auto& name : existing)
      if (SameText(name, c.name)) {
        common += (common.empty() ? "\"" : ", \"") + std::string(c.name) + "\"";
        break;
      }
  RunBound("ALTER TABLE \"" + table + "\" RENAME TO \"" + old + "\"");
  RunBound(CreateTableSql(table, cols));
  RunBound("INSERT INTO \"" + table + "\" (" + common + ") SELECT " + common + " FROM \"" + old +
           "\"");
  RunBound("DROP TABLE \"" + old + "\"");
}

// Models whose names differ only in case become the one with the newest stamp (the first of
// them on a tie); the views of the others follow it. One line per model merged away.
std::vector<std::string> MergeModelsByName() {
  std::vector<std::string> merged;
  auto models = SelectBound(
      "SELECT rowid AS r, CameraGUID, Model, Updated FROM \"CA_CAMERA\" "
      "ORDER BY Model COLLATE NOCASE, Updated DESC, rowid",
      {});
  std::string keptName, keptKey, keptModel;
  for (models->First(); !models->Eof(); models->Next()) {
    const std::string model = models->FieldByName("Model");
    if (AsciiUpper(model) != keptName) {
      keptName = AsciiUpper(model);
      keptKey = models->FieldByName("CameraGUID");
      keptModel = model;
      continue;
    }
    const std::string key = models->FieldByName("CameraGUID");
    RunBound("UPDATE \"CA_VIEW\" SET CameraGUID = ? WHERE CameraGUID = ?", {keptKey, key});
    RunBound("DELETE FROM \"CA_CAMERA\" WHERE rowid = ?", {models->FieldByName("r")});
    merged.push_back("The camera models \"" + keptModel + "\" and \"" + model +
                     "\" differ only in case; \"" + keptModel +
                     "\" is kept and serves the views of both.");
  }
  return merged;
}

// Adds the columns of this release that the table lacks (a table of an earlier release); its
// rows get the empty text there.
template <typename Rec, std::size_t N>
void AddMissingColumns(const std::string& table, const std::array<TableColumn<Rec>, N>& cols) {
  const auto existing = TableColumns(table);
  for (const auto& c : cols) {
    bool found = false;
    for (const auto& name : existing) found = found || SameText(name, c.name);
    if (!found) RunBound("ALTER TABLE \"" + table + "\" ADD COLUMN " + ColumnSql(c));
  }
}

// Brings tables of an earlier release to columns that compare without case. True when a table
// was rebuilt.
bool RebuildCaseSensitiveTables() {
  const bool views = ComparesWithCase(kCaView), models = ComparesWithCase(kCaCamera);
  if (!views && !models) return false;
  std::vector<std::string> merged;
  RunBound("BEGIN IMMEDIATE");
  try {
    if (views) RebuildTable(kCaView, kCameraViewColumns);
    if (models) {
      RebuildTable(kCaCamera, kCameraModelColumns);
      merged = MergeModelsByName();
    }
    RunBound("COMMIT");
  } catch (...) {
    // Undone as a whole; the caller reports the failure.
    std::int64_t rows = 0;
    std::string ignored;
    ADS_ExecQuery(kSharedConnectionName, "ROLLBACK", {}, rows, ignored);
    throw;
  }
  if (!merged.empty()) WriteErrorLogLines(merged);
  return true;
}

// A camera table of an earlier release, read with the columns of this one: a temporary view of
// the same name (found before the table) that adds each missing column with its default.
template <typename Rec, std::size_t N>
void ReadWithMissingColumns(const std::string& table, const std::array<TableColumn<Rec>, N>& cols) {
  const auto existing = TableColumns(table);
  std::string added;
  for (const auto& c : cols) {
    bool found = false;
    for (const auto& name : existing) found = found || SameText(name, c.name);
    // Defaults are the program's own constants, never a user's text.
    if (!found) added += std::string(", '") + c.defaultValue + "' AS \"" + c.name + "\"";
  }
  if (added.empty()) return;
  RunBound("CREATE TEMP VIEW IF NOT EXISTS \"" + table + "\" AS SELECT *" + added +
           " FROM main.\"" + table + "\"");
  RefuseWritesTo(table);
}

}  // namespace

bool MakeCameraTables() {
  const bool newModels = !TableExists(kCaCamera);
  RunBound(CreateTableSql(kCaView, kCameraViewColumns));
  RunBound(CreateTableSql(kCaCamera, kCameraModelColumns));
  AddMissingColumns(kCaView, kCameraViewColumns);
  AddMissingColumns(kCaCamera, kCameraModelColumns);
  if (!newModels) return false;
  std::string inner;
  TCameraModelRec placeholder;
  placeholder.CameraGUID = ADS_NewGUID();
  placeholder.Model = kPlaceholderModel;
  if (!Exec_CA_CAMERA_Update(placeholder, inner)) throw std::runtime_error(inner);
  const std::string seed = FindProgramFile(kCameraModelFileName);
  std::string text;
  try {
    if (!seed.empty()) text = ReadWholeFile(seed, kMaxSettingsFileBytes);
  } catch (const std::exception& e) {
    // Too large or unreadable: the placeholder model alone still makes a working table.
    WriteErrorLog(std::string("The shipped camera models were not read: ") + e.what());
  }
  std::vector<std::string> refusals;
  for (const auto& model : ReadCameraModelText(text, &refusals))
    if (!Exec_CA_CAMERA_Update(model, inner)) throw std::runtime_error(inner);
  if (!refusals.empty()) WriteErrorLogLines(refusals);
  return true;
}

void RepairCaseSensitiveCameraTables() {
  std::string inner;
  try {
    // The old tables' indexes went with them: the new ones get theirs at once.
    if (RebuildCaseSensitiveTables() && !DoUpdateDatabaseIndex(inner))
      WriteErrorLog("CreateCameraTables exception: " + inner);
  } catch (const std::exception& e) {
    // The tables stay as an earlier release made them and keep working as they did.
    WriteErrorLog(std::string("CreateCameraTables exception: the tables were not rebuilt to "
                              "compare without case: ") +
                  e.what());
  }
}

void ReadCameraTablesAsTheyAre() {
  if (!TableExists(kCaView) || !TableExists(kCaCamera))
    throw std::runtime_error("the database can only be read and has no camera tables");
  ReadWithMissingColumns(kCaView, kCameraViewColumns);
  ReadWithMissingColumns(kCaCamera, kCameraModelColumns);
}

}  // namespace vistrelon
