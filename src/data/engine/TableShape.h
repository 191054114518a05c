// A table of the program's own beyond the two camera tables: its columns and indexes, the
// statements that create it, and a stand-in that reads as an empty table where the database
// cannot be written.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

struct TableShape {
  struct Column {
    const char* name;
    const char* definition;  // type and constraints, as in CREATE TABLE
    const char* emptyValue;  // a literal of the column's type, for the empty stand-in
  };
  const char* name;
  std::vector<Column> columns;
  std::vector<std::string> indexes;  // CREATE INDEX IF NOT EXISTS statements
  const char* tableConstraint = "";  // e.g. a compound primary key

  std::string CreateSql() const;
  // A temporary view of the same name and columns that holds no row.
  std::string EmptyViewSql() const;
};

}  // namespace vistrelon
