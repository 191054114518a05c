// The questions asked before running recordings end: leaving the program, and a viewer rebuild
// that drops cameras which are recording.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

// The exit question; with recordings running, it begins with their number.
std::string ExitQuestion(int runningRecordings);

// The question before a rebuild stops the recordings of these cameras (one line each).
std::string StopRecordingsQuestion(const std::vector<std::string>& cameras);

}  // namespace vistrelon
