// The end of the process after a failure that the program cannot go on from (start-up and
// shut-down of the common services and of the database layer).
#pragma once

#include <string>

namespace vistrelon {

// Shows the text to the user. The window layer installs a plain message box; the default writes
// the text to standard error.
using FatalErrorHandler = void (*)(const std::string& text);

void SetFatalErrorHandler(FatalErrorHandler handler);

// Shows the text through the installed handler and ends the process at once (exit status 1).
[[noreturn]] void FatalError(const std::string& text);

}  // namespace vistrelon
