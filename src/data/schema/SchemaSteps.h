// The database's upgrade steps, numbered from 1 in the order they run. A database records the
// number of the last one it had (CA_SCHEMA.Version); each program runs those after it, each in one
// transaction, on either engine.
//
// A step that adds a table or a column adds it where it is missing: a new database has every
// table and column from its first step, in the order the later steps would append them. A step
// that changes what older releases rely on (a column's meaning, a table they write) names this
// release as the oldest that may still write; one that only adds keeps the writer of before, so
// older programs keep working on a shared database.
#pragma once

#include <vector>

namespace vistrelon {

struct SchemaStep {
  int number;
  const char* what;          // for the log: what the step brings
  const char* oldestWriter;  // the release from which on programs may write; nullptr keeps it
  void (*run)();             // throws with the engine's message
};

const std::vector<SchemaStep>& SchemaSteps();
// The number of the last step this program knows.
int LatestSchemaVersion();

}  // namespace vistrelon
