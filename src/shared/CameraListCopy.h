// Moving a camera list between databases (the data folder's file and a PostgreSQL database, either
// way): camera models, views, the recordings index, the motion events and the web's users and
// sessions, without overwriting anything the destination holds and without copying a row twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrelon {

// What one table's copy did: rows of the source written, and rows the destination held already.
struct CopiedTable {
  std::string table;
  std::int64_t copied = 0;
  std::int64_t alreadyThere = 0;
  std::int64_t leftOut = 0;  // rows not copied for another reason (web sessions: see below)
};

// Whether the database of the connection holds a camera list (the table CA_VIEW) that can be
// read. False with "CopyCameraList exception: " + message otherwise: it is the first step of a
// copy, which a caller may take before it makes the destination.
bool CheckCopySource(const std::string& sourceConnection, std::string& errorText);

// Copies the camera list of the source connection's database into the destination's, whose
// tables already have this release's columns (ADSInitializeWithTables). The key of a row says
// whether it is there already: CA_CAMERA the CameraGUID, or the Model (without case) under
// another key, whose views are then pointed at the destination's model; CA_VIEW the ViewGUID;
// CA_RECORDING the Recorder with the FilePath (the destination numbers its own rows);
// CA_MOTION_EVENT the ViewGUID with the StartMs; CA_RECORDER_ROOT the Recorder; CA_USER the
// UserName (without case); CA_WEB_SESSION the SessionHash, and a session is copied only with its
// user (one of a user the destination had already is left out). Columns the source
// lacks (a list of an earlier release) get what a row of that release holds in them. The recorders'
// live status is not copied. Everything is written in one transaction of the destination: a copy
// that fails leaves it as it was. One count per table in the order above.
bool CopyCameraList(const std::string& sourceConnection, const std::string& destinationConnection,
                    std::vector<CopiedTable>& counts, std::string& errorText);

}  // namespace vistrelon
