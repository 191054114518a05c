#include "data/schema/SchemaSteps.h"

#include "data/camera/CameraTables.h"
#include "data/engine/BoundStatements.h"
#include "data/engine/TableShape.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecorderRoots.h"
#include "data/footage/RecordingIndex.h"
#include "data/registry/RecorderRegistry.h"
#include "data/registry/RecorderStatus.h"
#include "data/schema/SchemaVersion.h"
#include "data/users/WebSessions.h"
#include "data/users/WebUsers.h"

namespace vistrelon {

namespace {

void CreateShapes(std::initializer_list<const TableShape*> tables) {
  for (const TableShape* table : tables) {
    RunBound(table->CreateSql());
    for (const auto& index : table->indexes) RunBound(index);
  }
}

// The tables of the release that brought the version. A database made before it had some of
// them, with some of their columns: what is missing is added.
void ReleaseTwoTables() {
  CreateShapes({&SchemaTable()});
  MakeCameraTables();
  CreateShapes(
      {&RecordingTable(), &RecorderStatusTable(), &MotionEventTable(), &RecorderRootTable()});
  for (const auto& statement : RecorderRegistry::TableStatements()) RunBound(statement);
}

// The recorder's web server logs users in and keeps their sessions.
void WebUserTables() {
  CreateShapes({&WebUserTable(), &WebSessionTable()});
}

}  // namespace

const std::vector<SchemaStep>& SchemaSteps() {
  static const std::vector<SchemaStep> steps = {
      {1, "the camera tables, the recordings' index, status, events and roots, the recorders' list",
       "2.0.0", &ReleaseTwoTables},
      {2, "the web's users and sessions", nullptr, &WebUserTables},
  };
  return steps;
}

int LatestSchemaVersion() {
  return SchemaSteps().back().number;
}

}  // namespace vistrelon
