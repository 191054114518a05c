/*
 * Thin wrappers over the bound statements of the shared connection, which turn a failed call into
 * a std::runtime_error carrying the engine's message, plus schema probes that pick their query by
 * whether the shared database is PostgreSQL or SQLite. RunBound and SelectBound are the entry
 * points. TableExists and TableColumns are built on SelectBound, and IntField reads a numeric
 * column from a result.
 */
#include "data/BoundStatements.h"

#include "data/AdsDatabase.h"

namespace vistrelon {

// Returns the number of rows the statement changed.
std::int64_t RunBound(const std::string& sql, const std::vector<std::string>& params) {
  std::int64_t rows = 0;
  std::string error;
  if (!ADS_ExecBound(kSharedConnectionName, sql, params, {}, rows, error))
    throw std::runtime_error(error);
  return rows;
}

std::unique_ptr<AdsQuery> SelectBound(const std::string& sql,
                                      const std::vector<std::string>& params) {
  std::unique_ptr<AdsQuery> query;
  std::int64_t count = 0;
  std::string error;
  if (!ADS_SelectBound(kSharedConnectionName, sql, params, {}, query, count, error))
    throw std::runtime_error(error);
  return query;
}

// The name is compared without case on both engines. On PostgreSQL the search is limited to the
// current schema.
bool TableExists(const std::string& table) {
  return SelectBound(ADS_SharedIsPostgres()
                         ? "SELECT table_name FROM information_schema.tables WHERE table_schema "
                           "= current_schema() AND lower(table_name) = lower(?)"
                         : "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name = ? "
                           "COLLATE NOCASE",
                     {table})
             ->RecordCount() > 0;
}

// On PostgreSQL the table name must match with case, unlike TableExists. The alias "name" lets one
// loop read both engines' results. An unknown table gives an empty list.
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

std::int64_t IntField(const AdsQuery& query, const char* field) {
  const std::string text = query.FieldByName(field);
  // An empty field reads as 0. Text that is not a number makes std::stoll throw.
  return text.empty() ? 0 : std::stoll(text);
}

}  // namespace vistrelon
