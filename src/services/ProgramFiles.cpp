/*
 * Derives the program's folders from ApplicationHome, the XDG configuration base and the
 * executable's folder. It looks for a shipped file in three places, the application home first.
 */
#include "services/ProgramFiles.h"

#include <cstdlib>
#include <filesystem>

#include "services/AppPaths.h"
#include "services/Utilities.h"

namespace vistrelon {

std::string DataFolder() {
  return ApplicationHome() + "Data/";
}

std::string UserConfigFolder() {
  const char* env = std::getenv("XDG_CONFIG_HOME");
  std::string base = env ? Trim(env) : std::string();
  // An unset or blank XDG_CONFIG_HOME both fall back to the home folder's ".config".
  if (base.empty()) base = UserHomeFolder() + ".config";
  return SetTrailingBackslash(true, base) + "vistrelon/";
}

std::string FindProgramFile(const std::string& name) {
  const std::string exe = GetExeFolder();
  const std::string candidates[] = {
      ApplicationHome() + name,
      exe.empty() ? std::string() : exe + "share/vistrelon/" + name,     // build tree
      exe.empty() ? std::string() : exe + "../share/vistrelon/" + name,  // installed bin/
  };
  // The first regular file wins; stat errors count as absent, and "bin/../share" is normalised to
  // "share".
  for (const auto& c : candidates) {
    std::error_code ec;
    if (!c.empty() && std::filesystem::is_regular_file(c, ec))
      return std::filesystem::path(c).lexically_normal().string();
  }
  return {};
}

}  // namespace vistrelon
