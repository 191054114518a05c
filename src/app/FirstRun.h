// The first run of the program: a new user sees live video at once. When the database holds no
// camera view and no demo view was added before, one view of the bundled camera simulator is
// added for viewer 1, and viewer 1 is set to show one tile. The user's own views are never
// touched, and a deleted demo view stays deleted.
#pragma once

#include <string>

namespace vistrelon {

// Where the demo view looks for the simulator (./run.sh starts it there).
inline constexpr const char* kDemoCameraHost = "127.0.0.1";
inline constexpr int kDemoCameraPort = 18554;
inline constexpr const char* kDemoCameraModel = "Vistrelon Camera Simulator";
inline constexpr const char* kDemoCameraDescription = "Demo - Camera Simulator";

// Adds the demo view when it is due. added tells whether it did. On the shared connection.
// "AddDemoViewOnFirstRun exception: " + message.
bool AddDemoViewOnFirstRun(bool& added, std::string& errorText);

}  // namespace vistrelon
