// Desktop hand-over programs (xdg-open, xdg-email) run as real processes: their verdict within
// the wait, their error output, and programs that stay running.
#include "services/DesktopProgram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

// A shell script in a folder of its own.
std::string Script(const testsupport::TempDir& dir, const std::string& name,
                   const std::string& body) {
  const std::string path = dir.Path() + name;
  // The temporary stream is flushed and closed at the end of this statement, so the script is
  // complete before chmod and before it runs.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path;
}

// Counts calls to the hook given to SetDesktopWaitHook; it is reset to zero just before the run it
// measures.
int g_waitCalls = 0;
void CountWait() {
  ++g_waitCalls;
}

// The second case writes two lines to stderr and only the last is kept. The third writes to stdout
// and still reports exit 4. The fourth dies by SIGTERM (15) and reads as 128 + 15 = 143, as a
// shell reports a killed process.
TEST(DesktopProgram, TheVerdictWithinTheWaitIsTheExitStatusAndTheLastErrorLine) {
  testsupport::TempDir dir;
  struct Case {
    const char* body;
    int status;
    const char* lastLine;
  };
  const Case cases[] = {
      {"exit 0", 0, ""},
      {"echo 'xdg-open: first' >&2\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
       "exit 3",
       3, "xdg-open: no method available for opening 'the file'"},
      {"echo 'not an error' ; exit 4", 4, ""},  // its standard output is not read
      {"kill -TERM $$", 128 + 15, ""},
  };
  for (const auto& c : cases) {
    // Every pass writes the same "opener" path, replacing the previous case's script.
    const std::string program = Script(dir, "opener", c.body);
    DesktopProgramOutcome outcome;
    std::string error;
    // A true return only means the program started; the verdict is in outcome. The wait of 20000
    // is long enough for every case to end within it.
    ASSERT_TRUE(RunDesktopProgram({program, "the file"}, 20000, outcome, error)) << error;
    EXPECT_TRUE(outcome.finished) << c.body;
    EXPECT_EQ(outcome.exitStatus, c.status) << c.body;
    EXPECT_EQ(outcome.lastErrorLine, c.lastLine) << c.body;
  }
  EXPECT_EQ(DesktopExitStatusText(3), "A required tool could not be found.");
  EXPECT_EQ(DesktopExitStatusText(4), "The action failed.");
}

// Spaces, a quote, a command substitution, a leading dash and URL characters each arrive
// unchanged; "$(touch x)" arriving as text shows that no shell expanded it.
TEST(DesktopProgram, EveryArgumentArrivesAsItIsWithoutAShell) {
  testsupport::TempDir dir;
  const std::string program = Script(
      dir, "opener", "for a in \"$@\"; do printf '%s|' \"$a\"; done > '" + dir.Path() + "args'");
  DesktopProgramOutcome outcome;
  std::string error;
  ASSERT_TRUE(RunDesktopProgram({program, "/a b/c's.htm", "$(touch x)", "-x", "http://h/?a=1&b"},
                                20000, outcome, error))
      << error;
  std::ifstream in(dir.Path() + "args");
  std::string args;
  std::getline(in, args);
  // The script prints every argument followed by "|", so the last one also ends with "|".
  EXPECT_EQ(args, "/a b/c's.htm|$(touch x)|-x|http://h/?a=1&b|");
}

TEST(DesktopProgram, AProgramStillRunningAfterTheWaitHasStartedTheUsersProgram) {
  testsupport::TempDir dir;
  // The hook is installed only for this run and removed afterwards, so the later run and other
  // tests go without it.
  SetDesktopWaitHook(&CountWait);
  g_waitCalls = 0;
  DesktopProgramOutcome outcome;
  std::string error;
  // "exec sleep 30" outlives the wait of 300, yet the call still returns true, with finished false
  // marking the program as still running.
  ASSERT_TRUE(RunDesktopProgram({Script(dir, "browser", "exec sleep 30")}, 300, outcome, error));
  EXPECT_FALSE(outcome.finished);
  EXPECT_GT(g_waitCalls, 0) << "the windows were kept painted while waiting";
  SetDesktopWaitHook(nullptr);

  // A program that leaves a child behind holding its error output still gives its verdict as
  // soon as it ends itself.
  ASSERT_TRUE(
      RunDesktopProgram({Script(dir, "launcher", "sleep 20 &\nexit 0")}, 3000, outcome, error));
  // The background sleep keeps stderr open for 20 seconds, yet the verdict arrives within the wait
  // of 3000, so the run does not wait for stderr to close.
  EXPECT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(DesktopProgram, AProgramThatIsNotThereIsAFailureToStart) {
  testsupport::TempDir dir;
  DesktopProgramOutcome outcome;
  std::string error;
  EXPECT_FALSE(RunDesktopProgram({dir.Path() + "xdg-open", "x"}, 1000, outcome, error));
  // The error reads "<path>: <system error text>" when the program file does not exist.
  EXPECT_EQ(error, dir.Path() + "xdg-open: No such file or directory");
}

}  // namespace
}  // namespace vistrelon
