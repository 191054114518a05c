// The capture files of the ticked weekdays on every capture drive, as the footage browser
// lists them: camera description, date, file name and folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "services/Utilities.h"

namespace vistrelon {

// Seven entries, Monday first: the weekday folder name ("1_MON" ...) of a ticked day, empty
// for a day left out.
using TDayOfWeekSubDirsArray = std::array<std::string, 7>;

// The folder names of the ticked days (ticked[0] is Monday).
TDayOfWeekSubDirsArray WeekdayFolders(const std::array<bool, 7>& ticked);

struct FootageFile {
  std::string description;  // the stream name stored in the file
  std::string date;         // last write, "yyyy.mm.dd-hh:mm:ss" (local time)
  std::string fileName;     // without folder
  std::string folder;       // without a trailing "/"
  DateTime modified{};
  std::int64_t size = 0;
};

// "yyyy.mm.dd-hh:mm:ss" of the local time.
std::string FormatFileDate(DateTime time);

// Lists the ".avi" files of the weekday folders under each capture root (each with a trailing
// "/"), newest first. Entries that are not regular files (folders, FIFOs, devices, dangling
// links), empty files and files that are not complete, readable AVI files (among them the
// file a capture is writing) are left out. The first file whose date cannot be read
// ends the listing with "GetListOfAVIFiles exception: " + its text; files found until then
// stay in the list.
bool GetListOfAVIFiles(const TDayOfWeekSubDirsArray& weekdayFolders,
                       const std::vector<std::string>& captureRoots,
                       std::vector<FootageFile>& files, std::int64_t& totalBytes,
                       std::string& errorText);

// "1,234 - 5,678 Kb": the count and the total size in units of 1000 bytes.
std::string FootageSummary(std::size_t count, std::int64_t totalBytes);

}  // namespace vistrelon
