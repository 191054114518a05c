// The record editor's checks of a view the tool is about to store, said as the tool says them.
#pragma once

#include <string>

#include "data/camera/CameraDb.h"

namespace cli {

// Prints the editor's invalid-input message with the detail on standard error; returns 1.
int InvalidInput(const std::string& detail);
// An empty description or a control character anywhere; empty when there is neither.
std::string DescriptionProblem(const vistrelon::TCameraViewRec& view);
// The first text longer than its column; empty when every text fits.
std::string ColumnLengthProblem(const vistrelon::TCameraViewRec& view);

}  // namespace cli
