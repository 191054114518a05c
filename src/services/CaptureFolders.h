// Where capture files live: a capture root per capture drive, one folder per weekday under
// it, and two files per camera tile in each, "-a" and "-b", the older one replaced.
#pragma once

#include <string>

#include "services/Utilities.h"

namespace vistrelon {

// The capture root of a capture drive with a trailing "/": for "C" (the file system of the
// user's home) ~/Vistrelon/Capture/, for any other drive <mount point>/Vistrelon/Capture/.
std::string CaptureRoot(const std::string& drive);

// "1_MON/" .. "7_SUN/" for the local weekday of date, Monday first.
std::string WeekdayFolder(DateTime date);

// True for the seven weekday folder names (without "/").
bool IsWeekdayFolderName(const std::string& name);

// The folder a rotation at today moves to: the weekday folder of today beside the weekday
// folder the capture is in (the same capture root). A folder that is not a weekday folder
// stays as it is.
std::string RotationFolder(const std::string& folder, DateTime today);

// Creates folder (with "/" at its end) and picks the capture file name in it:
// folder + name + "-a" + extension when that does not exist, else "-b" when that does not
// exist, else the older of the two, which is deleted (equal times: "-a").
// Failure text "MakeCapFilename exception: " + folder + CR LF + the system's reason.
bool MakeCapFilename(const std::string& folder, const std::string& name, std::string& fileName,
                     std::string& errorText, const std::string& extension);

}  // namespace vistrelon
