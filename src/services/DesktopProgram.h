// Runs a program of the desktop that hands something on to the user's own programs (xdg-open
// for files and web addresses, xdg-email for mail) and waits briefly for its verdict. Such a
// program either fails at once (nothing to open the file with) or starts the user's program,
// which may keep it running as long as it is open: after the time limit it counts as started.
#pragma once

#include <string>
#include <vector>

namespace vistrelon {

// How long the window waits for the verdict.
inline constexpr int kDesktopProgramWaitMs = 3000;

struct DesktopProgramOutcome {
  bool finished = false;      // it ended within the time limit
  int exitStatus = 0;         // when finished: its exit status, or 128 + the signal that ended it
  std::string lastErrorLine;  // the last line it wrote to its error output within the limit
};

// Called every few milliseconds while the verdict is awaited: the window layer keeps its
// windows painted there (without taking user input).
using DesktopWaitHook = void (*)();
void SetDesktopWaitHook(DesktopWaitHook hook);

// Starts argv[0] (looked up on PATH; no shell: every argument is passed as it is) with its
// input and output on /dev/null and its error output read, and waits up to waitMs for it to
// end. A program still running then is left to run and is reaped when it ends. False with
// "<program>: <reason>" when it cannot be started.
bool RunDesktopProgram(const std::vector<std::string>& argv, int waitMs,
                       DesktopProgramOutcome& outcome, std::string& errorText);

// The text of an exit status of xdg-open and xdg-email.
std::string DesktopExitStatusText(int status);

}  // namespace vistrelon
