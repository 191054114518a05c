// Where the program keeps its files: the application home and the executable's own place.
#pragma once

#include <string>

namespace vistrelon {

// Folder of the running executable with a trailing "/"; empty on failure.
std::string GetExeFolder();

// The executable's file name without folder; empty on failure.
std::string GetExeFileName();

// The application home with a trailing "/": $VISTRELON_HOME when set; else the executable's
// folder when it holds a "Data" folder and is writable (portable install); else
// ${XDG_DATA_HOME:-~/.local/share}/vistrelon/. The folder is not created here.
std::string ApplicationHome();

// The user's home folder with a trailing "/".
std::string UserHomeFolder();

}  // namespace vistrelon
