// Opening the shared connection's database for this release: the upgrade steps it has not had
// are run, or, where a later release keeps it for itself, it is opened for reading only.
#pragma once

#include <string>

namespace vistrelon {

// What the last opening found.
struct SchemaOpening {
  int version = 0;           // the database's version afterwards
  bool readOnly = false;     // only read from now on: it could not be written, or is too new
  std::string needsRelease;  // the release a program needs to write it; empty when this one may
  std::string notice;        // what to tell the user; empty when nothing
};

// Runs every upgrade step the database has not had, each in one transaction (PostgreSQL's
// programs that start at once take turns), then rebuilds the camera tables of an earlier release
// that compared with case. A new database gets the camera models shipped with the program and
// its indexes. A database that can only be read, or that says it needs a later release to be
// written, is read as it is with the columns and tables of this release, and only a write fails.
// "CreateCameraTables exception: " + message.
bool CreateCameraTables(std::string& errorText);

// What the last CreateCameraTables found.
const SchemaOpening& LastSchemaOpening();

}  // namespace vistrelon
