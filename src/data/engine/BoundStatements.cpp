#include "data/engine/BoundStatements.h"

#include "data/engine/AdsDatabase.h"
#include "services/Utilities.h"

namespace vistrelon {

// On false, the engine's error text becomes the exception; on true, only the changed-row count is
// handed back.
std::int64_t RunBoundOn(const std::string& connection, const std::string& sql,
                        const std::vector<std::string>& params) {
  std::int64_t rows = 0;
  std::string error;
  if (!ADS_ExecBound(connection, sql, params, {}, rows, error)) throw std::runtime_error(error);
  return rows;
}

// The query comes back open with its rows read, owned by the caller; the count the engine fills in
// is not passed on.
std::unique_ptr<AdsQuery> SelectBoundOn(const std::string& connection, const std::string& sql,
                                        const std::vector<std::string>& params) {
  std::unique_ptr<AdsQuery> query;
  std::int64_t count = 0;
  std::string error;
  if (!ADS_SelectBound(connection, sql, params, {}, query, count, error))
    throw std::runtime_error(error);
  return query;
}

std::int64_t RunBound(const std::string& sql, const std::vector<std::string>& params) {
  return RunBoundOn(kSharedConnectionName, sql, params);
}

std::unique_ptr<AdsQuery> SelectBound(const std::string& sql,
                                      const std::vector<std::string>& params) {
  return SelectBoundOn(kSharedConnectionName, sql, params);
}

// The connection is looked up first, so a wrong name throws before any statement runs. Both
// catalog queries match the name without case (lower() on PostgreSQL, COLLATE NOCASE on SQLite),
// and any row at all means the table exists.
bool TableExistsOn(const std::string& connection, const std::string& table) {
  const AdsConnection* c = AdsConnection::Find(connection);
  if (!c) throw std::runtime_error("The connection " + connection + " does not exist.");
  return SelectBoundOn(connection,
                       c->IsPostgres()
                           ? "SELECT table_name FROM information_schema.tables WHERE "
                             "table_schema = current_schema() AND lower(table_name) = lower(?)"
                           : "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name "
                             "= ? COLLATE NOCASE",
                       {table})
             ->RecordCount() > 0;
}

bool TableExists(const std::string& table) {
  return TableExistsOn(kSharedConnectionName, table);
}

// Unlike TableExists, the PostgreSQL branch compares table_name exactly, so the name must be
// spelled as the database stores it. Both branches call the column "name", so one loop reads
// either answer, in column order.
std::vector<std::string> TableColumns(const std::string& table) {
  auto q = SelectBound(ADS_SharedIsPostgres()
                           ? "SELECT column_name AS name FROM information_schema.columns WHERE "
                             "table_schema = current_schema() AND table_name = ? ORDER BY "
                             "ordinal_position"
                           : "SELECT name FROM pragma_table_info(?, 'main')",
                       {table});
  std::vector<std::string> names;
  for (q->First(); !q->Eof(); q->Next()) names.push_back(q->FieldByName("name"));
  return names;
}

// std::stoll reads leading digits: "12.5" gives 12, while text without a leading number, such as
// "abc", throws std::invalid_argument.
std::int64_t IntField(const AdsQuery& query, const char* field) {
  const std::string text = query.FieldByName(field);
  return text.empty() ? 0 : std::stoll(text);
}

// A folder of at most one character returns 0 before any statement, so a bare root never strips
// paths.
std::int64_t MakePathsRelative(const char* table, const char* column, const std::string& recorder,
                               const std::string& root) {
  const std::string folder = SetTrailingBackslash(true, root);
  if (folder.size() <= 1) return 0;
  // Only values strictly longer than the folder that begin with it are cut. For an 11-character
  // folder, a 16-character value keeps its last 5 characters. The five values are bound in the
  // order the "?" marks appear: folder, recorder, folder, folder, folder.
  const std::string c = column;
  // length() and substr() count characters on both engines, so the root is measured there too.
  return RunBound("UPDATE \"" + std::string(table) + "\" SET " + c + " = substr(" + c +
                      ", length(CAST(? AS TEXT)) + 1) WHERE Recorder = ? AND length(" + c +
                      ") > length(CAST(? AS TEXT)) AND substr(" + c +
                      ", 1, length(CAST(? AS TEXT))) = ?",
                  {folder, recorder, folder, folder, folder});
}

// Creates one temporary trigger per write statement, each named after the view and the statement,
// and each aborts with SQLite's read-only message. IF NOT EXISTS lets a repeated call pass without
// error.
void RefuseWritesTo(const std::string& view) {
  for (const char* statement : {"INSERT", "UPDATE", "DELETE"})
    RunBound("CREATE TEMP TRIGGER IF NOT EXISTS \"" + view + "_READ_ONLY_" + statement +
             "\" INSTEAD OF " + statement + " ON \"" + view +
             "\" BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END");
}

}  // namespace vistrelon
