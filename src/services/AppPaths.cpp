/*
 * Finds the executable through /proc/self/exe and derives the user and application home folders
 * from environment variables, the password database and fixed fallbacks, each returned with a
 * trailing separator.
 */
#include "services/AppPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "services/Utilities.h"

namespace vistrelon {

namespace {
std::string ExePath() {
  std::error_code ec;
  // Any read failure of the link yields an empty path, which every caller treats as unknown.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string{} : p.string();
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

std::string GetExeFolder() {
  const auto exe = ExePath();
  if (exe.empty()) return {};
  return SetTrailingBackslash(true, std::filesystem::path(exe).parent_path().string());
}

std::string GetExeFileName() {
  const auto exe = ExePath();
  return exe.empty() ? std::string{} : std::filesystem::path(exe).filename().string();
}

std::string UserHomeFolder() {
  std::string home = EnvText("HOME");
  if (home.empty()) {
    // Used only when HOME is unset or empty; a null pw_dir counts as empty.
    if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  // The last fallback, so the result is never empty.
  if (home.empty()) home = "/tmp";
  return SetTrailingBackslash(true, home);
}

std::string ApplicationHome() {
  const std::string explicitHome = Trim(EnvText("VISTRELON_HOME"));
  if (!explicitHome.empty()) return SetTrailingBackslash(true, explicitHome);
  const std::string exeFolder = GetExeFolder();
  std::error_code ec;
  // The portable install needs both a Data subfolder and a writable executable folder, which
  // already ends in a separator.
  if (!exeFolder.empty() && std::filesystem::is_directory(exeFolder + "Data", ec) &&
      ::access(exeFolder.c_str(), W_OK) == 0)
    return exeFolder;
  std::string dataHome = Trim(EnvText("XDG_DATA_HOME"));
  // A blank XDG_DATA_HOME gives ~/.local/share.
  if (dataHome.empty()) dataHome = UserHomeFolder() + ".local/share";
  return SetTrailingBackslash(true, dataHome) + "vistrelon/";
}

}  // namespace vistrelon
