/*
 * Starts the motion command with posix_spawnp and leaves the waiting to one thread. Run records
 * the pid and deadline in children_ under the mutex, starts that thread at the first command and
 * wakes it. Wait kills a process group at its deadline or on stopping, and reaps with non-blocking
 * waitpid. The destructor sets stopping_, wakes Wait and joins it, which returns once children_ is
 * empty.
 */
#include "recorder/MotionCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/AppSettings.h"
#include "services/ErrorLog.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

extern char** environ;

namespace vistrelon {

namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(50);

void Log(const std::string& text) {
  WriteErrorLog("MotionCommand: " + text);
}

}  // namespace

MotionCommandSettings ReadMotionCommandSettings() {
  MotionCommandSettings s;
  s.command = Trim(ReadSettingsFile(setting::kMotionCommand));
  s.limitSeconds = static_cast<int>(
      DecimalInRange(Trim(ReadSettingsFile(setting::kMotionCommandSeconds)), 5, 1, 3600, 10));
  return s;
}

MotionCommand::MotionCommand(MotionCommandSettings settings) : settings_(std::move(settings)) {
  // Settings given directly are not range-checked, so a limit below 1 is raised to 1 s.
  if (settings_.limitSeconds < 1) settings_.limitSeconds = 1;
}

MotionCommand::~MotionCommand() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (waiter_.joinable()) waiter_.join();
}

int MotionCommand::Running() const {
  std::lock_guard lock(mutex_);
  // Killed children not yet reaped still count.
  return static_cast<int>(children_.size());
}

bool MotionCommand::Run(const std::string& description, std::int64_t startUtcMs,
                        const std::string& thumbnail, std::string& errorText) {
  errorText.clear();
  if (!Enabled()) return true;
  const std::string start = LocalTimeText(startUtcMs, "%Y-%m-%dT%H:%M:%S");
  // argv points into these strings, so they must live until the spawn returns.
  std::vector<std::string> args = {settings_.command, description, start, thumbnail};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Nothing to read; its own process group, so that its limit ends whatever it started; the
  // signals as a new program expects them, whatever this one blocks or ignores.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 makes the child lead a new group whose id is its pid. That is why Wait's kill(-pid)
  // reaches everything it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawnp looks a bare name up on PATH and returns an error number instead of setting
  // errno.
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    errorText = "MotionCommand exception: cannot start \"" + settings_.command +
                "\": " + SystemErrorText(failed);
    Log("cannot start \"" + settings_.command + "\" for " + description + ": " +
        SystemErrorText(failed));
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    children_.push_back(
        {pid, std::chrono::steady_clock::now() + std::chrono::seconds(settings_.limitSeconds),
         false});
    // The thread starts with the first command and lives until destruction.
    if (!waiter_.joinable()) waiter_ = std::thread([this] { Wait(); });
  }
  wake_.notify_all();
  return true;
}

void MotionCommand::Wait() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = children_.begin(); it != children_.end();) {
      // Each child is killed once. The log line is only for a passed deadline, not for stopping.
      if (!it->killed && (stopping_ || now >= it->deadline)) {
        ::kill(-it->pid, SIGKILL);
        it->killed = true;
        if (!stopping_)
          Log("\"" + settings_.command + "\" ran longer than " +
              std::to_string(settings_.limitSeconds) + " s and was ended");
      }
      int status = 0;
      // WNOHANG gives 0 for a running child. Any other result, the pid or -1, removes the entry.
      const pid_t done = ::waitpid(it->pid, &status, WNOHANG);
      if (done == 0) {
        ++it;
        continue;
      }
      // A killed child's status is not logged again, and an exit status of 0 is never logged.
      if (done == it->pid && !it->killed) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
          Log("\"" + settings_.command + "\" ended with status " +
              std::to_string(WEXITSTATUS(status)));
        else if (WIFSIGNALED(status))
          Log("\"" + settings_.command + "\" was ended by signal " +
              std::to_string(WTERMSIG(status)));
      }
      it = children_.erase(it);
    }
    if (stopping_ && children_.empty()) return;
    // With no children the thread sleeps until Run adds one or stopping is set. Otherwise it
    // checks every 50 ms for exits and deadlines.
    if (children_.empty())
      wake_.wait(lock, [this] { return stopping_ || !children_.empty(); });
    else
      wake_.wait_for(lock, kPollEvery);
  }
}

}  // namespace vistrelon
