/*
 * Collects the AVI capture files found in chosen weekday subfolders under each capture root and
 * returns them newest first, with their combined size. WeekdayFolders turns seven tick boxes into
 * folder names, leaving an empty name for each unticked day, which GetListOfAVIFiles then skips.
 * For each file the listing keeps its modification time, size and stream name. FormatFileDate
 * produces the local-time text that the list is sorted by. FootageSummary turns the count and the
 * byte total into a display line.
 */
#include "engine/capture/FootageList.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "engine/avi/AviFileInfo.h"

namespace vistrelon {

TDayOfWeekSubDirsArray WeekdayFolders(const std::array<bool, 7>& ticked) {
  static const char* kNames[7] = {"1_MON", "2_TUE", "3_WED", "4_THU", "5_FRI", "6_SAT", "7_SUN"};
  TDayOfWeekSubDirsArray folders;
  // Index 0 is Monday and index 6 is Sunday.
  for (int i = 0; i < 7; ++i) folders[i] = ticked[i] ? kNames[i] : "";
  return folders;
}

std::string FormatFileDate(DateTime time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  // The year-first, zero-padded layout makes text order match time order, which the descending
  // sort below relies on.
  std::strftime(buf, sizeof buf, "%Y.%m.%d-%H:%M:%S", &local);
  return buf;
}

bool GetListOfAVIFiles(const TDayOfWeekSubDirsArray& weekdayFolders,
                       const std::vector<std::string>& captureRoots,
                       std::vector<FootageFile>& files, std::int64_t& totalBytes,
                       std::string& errorText) {
  files.clear();
  totalBytes = 0;
  try {
    for (const auto& root : captureRoots) {
      for (const auto& day : weekdayFolders) {
        if (day.empty()) continue;
        const std::string folder = SetTrailingBackslash(false, root + day);
        std::error_code ec;
        // A missing or unreadable folder sets ec and simply yields no entries, and an error
        // partway through ends that folder's loop; neither throws.
        std::filesystem::directory_iterator it(folder, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
          const std::string name = it->path().filename().string();
          const auto dot = name.rfind('.');
          // A name without a dot, or whose last extension is not .avi under SameText, is skipped.
          if (dot == std::string::npos || !SameText(name.substr(dot), ".avi")) continue;
          // Only regular files (also through a link) can be capture files; a folder, a FIFO,
          // a device or a dangling link named like one is passed over, not a reason to fail.
          std::error_code statusError;
          if (!it->is_regular_file(statusError) || statusError) continue;
          FootageFile file;
          file.fileName = name;
          file.folder = folder;
          std::string inner;
          // A file whose date or size cannot be read stops the whole listing: the catch below
          // returns false, and files keeps only what was gathered up to that point.
          if (!GetFileDateTime(folder + "/" + name, file.modified, file.size, inner))
            throw std::runtime_error(inner);
          // Empty files are left out and add nothing to totalBytes.
          if (file.size == 0) continue;
          // A file whose stream name cannot be read is passed over silently rather than failing
          // the list.
          if (!GetAVIFileStreamName(folder + "/" + name, file.description, inner)) continue;
          file.date = FormatFileDate(file.modified);
          totalBytes += file.size;
          files.push_back(std::move(file));
        }
      }
    }
    // Descending date text puts the newest first, and stable_sort keeps files with equal text in
    // the order they were found: root order, then day order.
    std::stable_sort(files.begin(), files.end(),
                     [](const FootageFile& a, const FootageFile& b) { return a.date > b.date; });
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("GetListOfAVIFiles exception: ") + e.what();
    return false;
  }
}

std::string FootageSummary(std::size_t count, std::int64_t totalBytes) {
  // The Kb figure is totalBytes divided by 1000 and truncated, so 1999 bytes show as 1.
  return FormatThousands(static_cast<std::int64_t>(count)) + " - " +
         FormatThousands(totalBytes / 1000) + " Kb";
}

}  // namespace vistrelon
