// The camera tables made and brought up to date: created where missing, columns of later
// releases added, tables of an earlier release rebuilt to compare without case, and the recorder's
// tables beside them; their indexes rebuilt.
#pragma once

#include <string>

namespace vistrelon {

// Rebuilds the four index tags of the two tables.
// "DoUpdateDatabaseIndex exception: " + the failing step's text.
bool DoUpdateDatabaseIndex(std::string& errorText);

// Creates the tables that are missing on the shared connection, and adds to tables of an earlier
// release the columns they lack (their rows get the empty text there); a new CA_CAMERA gets the
// placeholder model and the models of the camera model data file shipped with the program.
// Every text column but the password compares without regard to case (lists sort "apple"
// before "Yard", and a model is one model however its name is written). Tables of an earlier
// release, which compared with case, are rebuilt so once, their indexes with them; models whose
// names differ only in case become the newest of them, and their views follow it. A rebuild
// that fails is logged and leaves the tables as they were.
// "CreateCameraTables exception: " + message.
bool CreateCameraTables(std::string& errorText);

}  // namespace vistrelon
