#include "data/schema/SchemaUpgrade.h"

#include <cstdint>
#include <stdexcept>

#include "data/camera/CameraTables.h"
#include "data/engine/AdsConnection.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecorderRoots.h"
#include "data/footage/RecordingIndex.h"
#include "data/registry/RecorderStatus.h"
#include "data/schema/SchemaSteps.h"
#include "data/schema/SchemaVersion.h"
#include "data/users/WebSessions.h"
#include "data/users/WebUsers.h"
#include "services/ErrorLog.h"

namespace vistrelon {

namespace {

SchemaOpening& Opening() {
  static SchemaOpening opening;
  return opening;
}

void Rollback() {
  std::int64_t rows = 0;
  std::string ignored;
  ADS_ExecQuery(kSharedConnectionName, "ROLLBACK", {}, rows, ignored);
}

// A database this process may only read is read as it is, with the columns and tables of this
// release: nothing is written, and only a write fails.
void OpenForReadingOnly() {
  ReadCameraTablesAsTheyAre();
  for (const TableShape* table : {&RecordingTable(), &RecorderStatusTable(), &MotionEventTable(),
                                  &RecorderRootTable(), &WebUserTable(), &WebSessionTable()})
    if (!TableExists(table->name)) {
      RunBound(table->EmptyViewSql());
      RefuseWritesTo(table->name);
    }
}

bool TooNew(const std::optional<SchemaVersion>& found) {
  return found && ReleaseBefore(ThisRelease(), found->oldestWriter);
}

// Runs one step unless another program ran it first. False when the database turned out to need
// a later release.
bool RunStep(const SchemaStep& step, bool postgres) {
  RunBound("BEGIN IMMEDIATE");
  try {
    // PostgreSQL lets two programs that start at once create the same table side by side (and
    // one fails): they take turns, as the embedded engine's write lock makes them.
    if (postgres) RunBound("SELECT pg_advisory_xact_lock(7268357)");
    const auto found = ReadSchemaVersion();
    if (TooNew(found)) {
      Rollback();
      return false;
    }
    if (found && found->version >= step.number) {
      RunBound("COMMIT");
      return true;
    }
    step.run();
    SchemaVersion next;
    next.version = step.number;
    next.oldestWriter = step.oldestWriter ? step.oldestWriter
                        : found           ? found->oldestWriter
                                          : ThisRelease();
    WriteSchemaVersion(next);
    RunBound("COMMIT");
  } catch (const std::exception& e) {
    // Undone as a whole: the database stays at the step before, and the next start tries again.
    Rollback();
    throw std::runtime_error("the database was not brought up to date (step " +
                             std::to_string(step.number) + ", " + step.what + "): " + e.what());
  }
  return true;
}

void OpenTooNew(AdsConnection& connection, const SchemaVersion& found) {
  connection.ReopenReadOnly();
  OpenForReadingOnly();
  auto& opening = Opening();
  opening.readOnly = true;
  opening.needsRelease = found.oldestWriter;
  opening.notice =
      "This database was brought up to date by a later release of Vistrelon: "
      "this release (" +
      ThisRelease() + ") only shows it and changes nothing. Changing it needs " +
      found.oldestWriter + " or later.";
  WriteErrorLog(opening.notice);
}

}  // namespace

const SchemaOpening& LastSchemaOpening() {
  return Opening();
}

bool CreateCameraTables(std::string& errorText) {
  errorText.clear();
  Opening() = {};
  try {
    AdsConnection* connection = AdsConnection::Find(kSharedConnectionName);
    if (!connection)
      throw std::runtime_error("The connection " + std::string(kSharedConnectionName) +
                               " does not exist.");
    if (connection->DatabaseReadOnly()) {
      OpenForReadingOnly();
      Opening().readOnly = true;
      if (const auto found = ReadSchemaVersion()) Opening().version = found->version;
      return true;
    }
    const auto before = ReadSchemaVersion();
    if (TooNew(before)) {
      Opening().version = before->version;
      OpenTooNew(*connection, *before);
      return true;
    }
    const bool newDatabase = !TableExists("CA_CAMERA");
    for (const auto& step : SchemaSteps()) {
      if (before && before->version >= step.number) continue;
      if (!RunStep(step, connection->IsPostgres())) {
        // Another program of a later release brought it up to date as this one started.
        const auto now = ReadSchemaVersion();
        Opening().version = now->version;
        OpenTooNew(*connection, *now);
        return true;
      }
    }
    Opening().version = ReadSchemaVersion().value_or(SchemaVersion{}).version;
    std::string inner;
    // A new database gets its indexes now; an existing one has them rebuilt by the main
    // window, whose failure is shown without ending the start (a database with duplicate keys
    // must still open).
    if (newDatabase && !DoUpdateDatabaseIndex(inner)) throw std::runtime_error(inner);
    RepairCaseSensitiveCameraTables();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("CreateCameraTables exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
