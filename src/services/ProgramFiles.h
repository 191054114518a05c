// Names and places of the program's own files in the application home and the installed copy.
#pragma once

#include <string>

namespace vistrelon {

// The base name of the program's files ("~vistrelon_S.INI", "~vistrelon.LNG", profile section
// "~vistrelon"). Fixed, so that the window program and the command-line tool share them.
inline constexpr const char* kProgramBaseName = "vistrelon";

// ApplicationHome() + "Data/": the database folder.
std::string DataFolder();

// ${XDG_CONFIG_HOME:-~/.config}/vistrelon/ with a trailing "/".
std::string UserConfigFolder();

// A file shipped with the program: the copy in the application home when there is one, else the
// installed copy (share/vistrelon/ beside the executable's folder, or below it in a build tree).
// Empty when none exists.
std::string FindProgramFile(const std::string& name);

}  // namespace vistrelon
