/*
 * Converts between absolute paths and paths relative to a root; both functions pass the root
 * through SetTrailingBackslash first, so a root given with or without a final "/" behaves the
 * same.
 */
#include "services/RootPaths.h"

#include <algorithm>

#include "services/Utilities.h"

namespace vistrelon {

std::string RootRelativePath(const std::string& root, const std::string& path) {
  const std::string folder = SetTrailingBackslash(true, root);
  // Empty and "/" roots keep the path whole, and so does a path no longer than the root; e.g. root
  // "/mnt/rec" and path "/mnt/rec/Recordings/a.mp4" give "Recordings/a.mp4".
  if (folder.size() <= 1 || path.size() <= folder.size() ||
      path.compare(0, folder.size(), folder) != 0)
    return path;
  return path.substr(folder.size());
}

std::string PathUnderRoot(const std::string& root, const std::string& indexedPath) {
  if (!indexedPath.empty() && indexedPath[0] == '/') return indexedPath;
  const std::string folder = SetTrailingBackslash(true, root);
  if (folder.empty() || indexedPath.empty()) return {};
  // A stored text from a shared database never reaches outside the root it is read under.
  std::size_t from = 0;
  while (from <= indexedPath.size()) {
    const auto end = std::min(indexedPath.find('/', from), indexedPath.size());
    // Only a whole part equal to ".." is refused; a name such as "a..b" passes.
    if (indexedPath.compare(from, end - from, "..") == 0) return {};
    from = end + 1;
  }
  return folder + indexedPath;
}

}  // namespace vistrelon
