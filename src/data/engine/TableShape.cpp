/*
 * Builds the CREATE TABLE statement and the empty temporary view statement from one table's column
 * list.
 */
#include "data/engine/TableShape.h"

#include "data/engine/PgDialect.h"

namespace vistrelon {

std::string TableShape::CreateSql() const {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS \"") + name + "\" (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // Each column's spelling is handed to RememberColumnSpelling while the statement is built.
    RememberColumnSpelling(columns[i].name);
    sql += std::string(i ? ", " : "") + columns[i].name + " " + columns[i].definition;
  }
  if (*tableConstraint) sql += std::string(", ") + tableConstraint;
  return sql + ")";
}

std::string TableShape::EmptyViewSql() const {
  std::string sql = std::string("CREATE TEMP VIEW IF NOT EXISTS \"") + name + "\" AS SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i)
    sql += std::string(i ? ", " : "") + columns[i].emptyValue + " AS " + columns[i].name;
  // "WHERE 0" keeps the view empty, while its select list still fixes the column names and their
  // literal types.
  return sql + " WHERE 0";
}

}  // namespace vistrelon
