/*
 * Lays out capture folders: a root under the home or a drive's mount point, weekday subfolders
 * named by ISO day number for weekly rotation, and a pair of alternating file names per capture.
 * MakeCapFilename creates the folder when needed, then picks the free name of the -a/-b pair or
 * reuses the name of the older file of the two.
 */
#include "services/CaptureFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "services/AppPaths.h"

namespace vistrelon {

namespace {

// Indexed by ISO weekday minus one.
const char* const kWeekdays[7] = {"1_MON", "2_TUE", "3_WED", "4_THU", "5_FRI", "6_SAT", "7_SUN"};

bool Exists(const std::string& path, struct stat& st) {
  // lstat, so a symlink counts as existing even when its target does not.
  return ::lstat(path.c_str(), &st) == 0;
}

bool Later(const struct stat& a, const struct stat& b) {
  // Compares modification times by seconds, then nanoseconds; equal times give false.
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

}  // namespace

std::string CaptureRoot(const std::string& drive) {
  if (drive == "C") return UserHomeFolder() + "Vistrelon/Capture/";
  return SetTrailingBackslash(true, drive) + "Vistrelon/Capture/";
}

std::string WeekdayFolder(DateTime date) {
  const std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  ::localtime_r(&t, &local);
  // tm_wday counts from Sunday as 0, so Sunday maps to 7 and "7_SUN".
  const int iso = local.tm_wday == 0 ? 7 : local.tm_wday;  // Monday = 1 .. Sunday = 7
  return std::string(kWeekdays[iso - 1]) + "/";
}

bool IsWeekdayFolderName(const std::string& name) {
  for (const char* day : kWeekdays)
    if (name == day) return true;
  return false;
}

std::string RotationFolder(const std::string& folder, DateTime today) {
  // Only a folder whose last part is a weekday name moves to today's sibling: "/x/1_MON/" on a
  // Wednesday gives "/x/3_WED/"; any other folder is returned unchanged.
  const std::string trimmed = SetTrailingBackslash(false, folder);
  const auto slash = trimmed.find_last_of('/');
  if (slash == std::string::npos || !IsWeekdayFolderName(trimmed.substr(slash + 1))) return folder;
  return trimmed.substr(0, slash + 1) + WeekdayFolder(today);
}

bool MakeCapFilename(const std::string& folder, const std::string& name, std::string& fileName,
                     std::string& errorText, const std::string& extension) {
  fileName.clear();
  errorText.clear();
  try {
    std::error_code ec;
    // Missing folders are created; a path that still is no folder is reported as not_a_directory,
    // and every error leaves through the exception into errorText.
    if (!std::filesystem::is_directory(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (!ec && !std::filesystem::is_directory(folder))
        ec = std::make_error_code(std::errc::not_a_directory);
      if (ec) throw std::runtime_error(folder + "\r\n" + ec.message());
    }
    const std::string a = folder + name + "-a" + extension;
    const std::string b = folder + name + "-b" + extension;
    struct stat sa {
    }, sb{};
    // A free -a wins, then a free -b; when both exist the older is deleted and its name reused, so
    // a newer -a sends the capture to -b, and equal times reuse -a.
    if (!Exists(a, sa)) {
      fileName = a;
    } else if (!Exists(b, sb)) {
      fileName = b;
    } else if (Later(sa, sb)) {
      // A failed delete is left to the writer, which refuses an existing file.
      ::unlink(b.c_str());
      fileName = b;
    } else {
      ::unlink(a.c_str());
      fileName = a;
    }
    return true;
  } catch (const std::exception& e) {
    // Also catches the filesystem_error that the throwing is_directory overload can raise.
    errorText = std::string("MakeCapFilename exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
