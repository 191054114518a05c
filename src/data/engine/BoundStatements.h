// Statements with bound values, as the data layer's operations run them inside their bodies: a
// failure throws, and the operation's boundary (Guarded) turns it into the text of the error
// convention, "<operation> exception: <message>".
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/engine/AdsQuery.h"

namespace vistrelon {

// Runs a statement on the shared connection; the rows it changed.
std::int64_t RunBound(const std::string& sql, const std::vector<std::string>& params = {});
// Opens a query on the shared connection.
std::unique_ptr<AdsQuery> SelectBound(const std::string& sql,
                                      const std::vector<std::string>& params);
// The same on a connection named.
std::int64_t RunBoundOn(const std::string& connection, const std::string& sql,
                        const std::vector<std::string>& params = {});
std::unique_ptr<AdsQuery> SelectBoundOn(const std::string& connection, const std::string& sql,
                                        const std::vector<std::string>& params = {});
// Whether the shared connection's database has a table of that name (without case).
bool TableExists(const std::string& table);
// The same of the database of a connection named.
bool TableExistsOn(const std::string& connection, const std::string& table);
// The columns of one of its tables, as the database spells them.
std::vector<std::string> TableColumns(const std::string& table);
// In the rows of one recorder, a path column's whole paths under root become relative to it;
// the rows changed. Table and column are the program's own names, never a user's text.
std::int64_t MakePathsRelative(const char* table, const char* column, const std::string& recorder,
                               const std::string& root);
// Writing to a stand-in view (a temporary view in place of a table the database lacks) says what
// writing to the database itself would say: that it can only be read.
void RefuseWritesTo(const std::string& view);
// A field holding a whole number; an empty one is 0.
std::int64_t IntField(const AdsQuery& query, const char* field);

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

}  // namespace vistrelon
