// The questions asked before running recordings end: leaving the program, a viewer rebuild that
// drops cameras which are recording, and closing a tile or a viewer window.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

// The exit question; with recordings running, it begins with their number.
std::string ExitQuestion(int runningRecordings);

// The question before a rebuild stops the recordings of these cameras (one line each).
std::string StopRecordingsQuestion(const std::vector<std::string>& cameras);

// The question before closing a tile or a viewer window ends the recordings of these cameras:
// their number, then one line each.
std::string CloseRecordingsQuestion(const std::vector<std::string>& cameras);

// Whether the user has just agreed to leave the program: the windows it then closes do not ask
// about their recordings again.
bool LeavingProgram();
void SetLeavingProgram(bool leaving);

}  // namespace vistrelon
