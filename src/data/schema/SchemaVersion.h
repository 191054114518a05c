// Which upgrade steps a database has had, and the oldest release that may still write it: one
// row of the table CA_SCHEMA. A database without it was made before the schema had a version.
#pragma once

#include <optional>
#include <string>

#include "data/engine/TableShape.h"

namespace vistrelon {

struct SchemaVersion {
  int version = 0;           // the number of the last upgrade step the database has had
  std::string oldestWriter;  // a release ("2.0.0"); older programs may only read the database
};

const TableShape& SchemaTable();

// The release of this program, as its package names it.
std::string ThisRelease();
// Whether release a comes before release b, comparing their dot-separated numbers ("2.10" after
// "2.9"; a missing number is 0). Text that is not a number compares as 0.
bool ReleaseBefore(const std::string& a, const std::string& b);

// The shared connection's database's version; none where it has no CA_SCHEMA or no row.
// Throws with the engine's message.
std::optional<SchemaVersion> ReadSchemaVersion();
// Replaces the row. Throws with the engine's message.
void WriteSchemaVersion(const SchemaVersion& version);

}  // namespace vistrelon
