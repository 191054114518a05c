// The recordings index made to agree with the segment files on disk: after a crash (rows left
// open), a restore or files copied in (files the index does not know), files deleted by hand
// (rows without a file).
#pragma once

#include <string>

namespace recorder {

struct RescanCounts {
  int added = 0;       // files the index did not know
  int repaired = 0;    // rows left open, or whose file changed
  int removed = 0;     // rows whose file is gone
  int unreadable = 0;  // files that are no segment (left as they are)
};

// A recorder's name as the status and the index keep it: 1 to 64 printable characters without
// blanks.
bool ValidRecorderName(const std::string& name);
// The host name (a recorder's name unless it is given one).
std::string DefaultRecorderName();

// The folder of the views' lock files, beside the camera database.
std::string LockFolder();

// Brings the index rows of one recorder (its name) into line with the segment files under
// root. Views that a running recorder holds are left alone: their open rows are being written.
// Failure text "RescanRecordings exception: ...".
bool RescanRecordings(const std::string& root, const std::string& recorderName,
                      RescanCounts& counts, std::string& errorText);

}  // namespace recorder
