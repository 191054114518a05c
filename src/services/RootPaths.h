// Files under a root folder as the index of footage names them: relative to the root, so that a
// machine that mounts the root elsewhere finds them too.
#pragma once

#include <string>

namespace vistrelon {

// How the index keeps a file under root: relative to root ("Recordings/..."), so that another
// machine that mounts the root elsewhere still finds it. A path outside root is kept whole.
std::string RootRelativePath(const std::string& root, const std::string& path);

// The file an indexed path names under root: a whole path as it is, a relative one under root.
// Empty for a relative path that could leave root (a ".." part) or an empty root.
std::string PathUnderRoot(const std::string& root, const std::string& indexedPath);

}  // namespace vistrelon
