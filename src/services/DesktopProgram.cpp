/*
 * Starts a desktop hand-off program with posix_spawnp, its error output going into a pipe, and
 * polls both the pipe and the child every ten milliseconds until the child ends or the wait limit
 * passes. The window layer's hook runs on each pass. Once the wait ends, the pipe and any child
 * still running go to a detached thread that drains the pipe and reaps the child.
 * DesktopExitStatusText turns the recorded status into a message.
 */
#include "services/DesktopProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "services/Utilities.h"

extern char** environ;

namespace vistrelon {

namespace {

// Loaded again on every pass of the wait loop, so a hook set during a wait is called from the next
// pass on.
std::atomic<DesktopWaitHook> g_waitHook{nullptr};

// The child's error output, kept to its last few kilobytes.
void ReadAvailable(int fd, std::string& text) {
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // The pipe is non-blocking, so -1 with EAGAIN (nothing waiting) ends the read as well as 0
    // (end of file) does.
    if (n <= 0) return;
    text.append(buffer, static_cast<std::size_t>(n));
    // Only the tail is kept: at 5000 bytes the first 904 are erased, leaving the last 4096.
    if (text.size() > 4096) text.erase(0, text.size() - 4096);
  }
}

// Example: "foo\nbar\n" gives end 6 (the "r") and start 3 (the "\n" before it), so the result is
// "bar".
std::string LastLine(const std::string& text) {
  std::size_t end = text.find_last_not_of("\r\n \t");
  if (end == std::string::npos) return {};
  const std::size_t start = text.find_last_of("\r\n", end);
  return Trim(text.substr(start == std::string::npos ? 0 : start + 1,
                          end + 1 - (start == std::string::npos ? 0 : start + 1)));
}

// Example: a child killed by signal 9 gives 137; a status that is neither an exit nor a signal
// gives 128.
int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 128;
}

// Once the window stops waiting, the error output is read to its end, so that whatever the
// program started and left running never writes into a closed pipe, and the program is reaped.
void LetRun(pid_t pid, int fd) {
  std::thread([pid, fd] {
    // A pid of 0 means the child was already reaped in the wait loop, so waitpid is never called
    // with it.
    bool reaped = pid <= 0;
    char buffer[1024];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // Until the child is reaped, poll wakes every 200 ms so waitpid can run even when nothing is
      // written; after that it blocks until data or end of file.
      const int ready = ::poll(&p, 1, reaped ? -1 : 200);
      if (ready > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file comes only when every holder of the write end has closed it, including
        // programs the child started.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      } else if (ready < 0 && errno != EINTR) {
        break;
      }
      if (!reaped) {
        int status = 0;
        reaped = ::waitpid(pid, &status, WNOHANG) != 0;
      }
    }
    ::close(fd);
    // The pipe may reach end of file before the child has exited, so the last wait blocks,
    // retrying on EINTR.
    if (!reaped) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }).detach();
}

}  // namespace

void SetDesktopWaitHook(DesktopWaitHook hook) {
  g_waitHook = hook;
}

bool RunDesktopProgram(const std::vector<std::string>& argv, int waitMs,
                       DesktopProgramOutcome& outcome, std::string& errorText) {
  outcome = DesktopProgramOutcome{};
  if (argv.empty()) {
    errorText = "no program";
    return false;
  }
  int pipeFds[2];
  // O_CLOEXEC keeps the read end out of the child. The write end reaches the child only as
  // descriptor 2, because dup2 clears close-on-exec on the copy.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    errorText = argv[0] + ": " + SystemErrorText(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The child's output goes to /dev/null and its error output into the pipe, which is read to find
  // lastErrorLine.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    // posix_spawnp returns its error number instead of setting errno.
    errorText = argv[0] + ": " + SystemErrorText(rc);
    return false;
  }
  ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);

  std::string errorOutput;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    ReadAvailable(pipeFds[0], errorOutput);
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // A waitpid failure other than EINTR also ends the wait; it counts as finished with status
    // 128.
    if (done == pid || (done < 0 && errno != EINTR)) {
      outcome.finished = true;
      outcome.exitStatus = done == pid ? StatusOf(status) : 128;
      // Zeroed so that LetRun does not wait for a child that has already been reaped.
      pid = 0;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    if (auto hook = g_waitHook.load()) hook();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last read picks up output written just before the child ended or the deadline passed.
  ReadAvailable(pipeFds[0], errorOutput);
  outcome.lastErrorLine = LastLine(errorOutput);
  LetRun(pid, pipeFds[0]);
  return true;
}

std::string DesktopExitStatusText(int status) {
  switch (status) {
    case 0:
      return "Success.";
    case 1:
      return "Error in command line syntax.";
    case 2:
      return "One of the files passed on the command line did not exist.";
    case 3:
      return "A required tool could not be found.";
    case 4:
      return "The action failed.";
    case 5:
      return "No permission to read one of the files passed on the command line.";
    default:
      // Values above 128 come from StatusOf for signals: 137 becomes "Ended by signal 9.". Exactly
      // 128 falls to "Exit status 128.".
      return status > 128 ? "Ended by signal " + std::to_string(status - 128) + "."
                          : "Exit status " + std::to_string(status) + ".";
  }
}

}  // namespace vistrelon
