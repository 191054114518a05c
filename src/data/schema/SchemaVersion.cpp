/*
 * Keeps the schema's version as the single row of CA_SCHEMA and compares release strings number by
 * number. ReadSchemaVersion and WriteSchemaVersion run bound statements on the shared connection.
 * ReleaseBefore uses ReleaseNumbers to turn each release into a list of numbers, then pads both
 * lists with zeros to the same length.
 */
#include "data/schema/SchemaVersion.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "data/engine/BoundStatements.h"

#ifndef VISTRELON_VERSION
// A build without the release macro reports 0.0.0, which ReleaseBefore places before any release
// that has a nonzero number.
#define VISTRELON_VERSION "0.0.0"
#endif

namespace vistrelon {

namespace {

// Splits at each dot and parses every part as a decimal number. An empty, negative or partly
// numeric part becomes 0, so "2.x" gives {2, 0}, "2." gives {2, 0} and "" gives {0}.
std::vector<long> ReleaseNumbers(const std::string& release) {
  std::vector<long> numbers;
  std::size_t start = 0;
  // The <= lets the empty part after a final dot be read as one more 0.
  while (start <= release.size()) {
    const auto dot = release.find('.', start);
    const std::string part =
        release.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    char* end = nullptr;
    const long n = std::strtol(part.c_str(), &end, 10);
    numbers.push_back(end && *end == '\0' && !part.empty() && n >= 0 ? n : 0);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return numbers;
}

}  // namespace

const TableShape& SchemaTable() {
  static const TableShape table{
      "CA_SCHEMA",
      {{"Version", "INTEGER NOT NULL", "0"}, {"OldestWriter", "VARCHAR(32) NOT NULL", "''"}},
      {}};
  return table;
}

std::string ThisRelease() {
  return VISTRELON_VERSION;
}

bool ReleaseBefore(const std::string& a, const std::string& b) {
  auto x = ReleaseNumbers(a), y = ReleaseNumbers(b);
  // Padding makes a missing number 0, so "2" and "2.0" are equal and neither comes before the
  // other. The vector comparison then goes number by number, so "2.9" ({2, 9}) comes before "2.10"
  // ({2, 10}).
  const auto n = std::max(x.size(), y.size());
  x.resize(n, 0);
  y.resize(n, 0);
  return x < y;
}

std::optional<SchemaVersion> ReadSchemaVersion() {
  // A database with no CA_SCHEMA table, or with an empty one, has no version yet: the result is
  // nullopt, not version 0.
  if (!TableExists(SchemaTable().name)) return std::nullopt;
  auto q = SelectBound("SELECT Version, OldestWriter FROM \"CA_SCHEMA\"", {});
  if (q->RecordCount() == 0) return std::nullopt;
  SchemaVersion version;
  version.version = static_cast<int>(IntField(*q, "Version"));
  version.oldestWriter = q->FieldByName("OldestWriter");
  return version;
}

void WriteSchemaVersion(const SchemaVersion& version) {
  // Deleting first keeps the table at one row, whatever it held before.
  RunBound("DELETE FROM \"CA_SCHEMA\"");
  RunBound("INSERT INTO \"CA_SCHEMA\" (Version, OldestWriter) VALUES (?, ?)",
           {std::to_string(version.version), version.oldestWriter});
}

}  // namespace vistrelon
