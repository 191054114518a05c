// The two camera tables made and brought up to date: created where missing, columns of later
// releases added, tables of an earlier release rebuilt to compare without case; their indexes
// rebuilt. The database's upgrade steps and its read-only opening use these.
#pragma once

#include <string>

namespace vistrelon {

// Rebuilds the four index tags of the two tables.
// "DoUpdateDatabaseIndex exception: " + the failing step's text.
bool DoUpdateDatabaseIndex(std::string& errorText);

// Creates the tables that are missing, and adds to tables of an earlier release the columns they
// lack (their rows get the column's default there); a new CA_CAMERA gets the placeholder model
// and the models of the camera model data file shipped with the program. Every text column but
// the password compares without regard to case. True when CA_CAMERA was new. Runs inside the
// caller's transaction; throws with the engine's message.
bool MakeCameraTables();

// Tables of an earlier release, which compared with case (lists sorted "Yard" before "apple"),
// are rebuilt so once, in a transaction of their own, their indexes with them; models whose
// names differ only in case become the newest of them, and their views follow it. A rebuild
// that fails is logged and leaves the tables as they were.
void RepairCaseSensitiveCameraTables();

// On a database this process may only read, the tables of an earlier release are read with the
// columns of this one (a stand-in view adds each missing column with its default); a write
// fails. Throws when the camera tables are missing.
void ReadCameraTablesAsTheyAre();

}  // namespace vistrelon
