// The command run at the start of each motion event (setting "Motion"/"Command"), so that users
// can send a mail or a phone push with the tools they have: three arguments, the view's
// description, the event's start as "YYYY-MM-DDTHH:MM:SS" in local time, and the thumbnail's
// path. No shell: the arguments arrive as they are, whatever they hold. The caller never waits:
// a thread of this object waits for the commands, and ends one that runs longer than its limit
// ("Motion"/"CommandSeconds") with its whole process group. A command that cannot start, ends
// with another status than 0 or is ended at its limit is written to the error log.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vistrelon {

struct MotionCommandSettings {
  std::string command;  // a program's path, or a name looked up on PATH; empty: none
  int limitSeconds = 10;
};

// The settings as stored; a limit outside 1..3600 is 10.
MotionCommandSettings ReadMotionCommandSettings();

class MotionCommand {
 public:
  explicit MotionCommand(MotionCommandSettings settings);
  // Commands still running are ended (their process groups killed) and waited for.
  ~MotionCommand();
  MotionCommand(const MotionCommand&) = delete;
  MotionCommand& operator=(const MotionCommand&) = delete;

  bool Enabled() const { return !settings_.command.empty(); }
  // Starts the command for an event; doing nothing when there is none. A command that cannot
  // start is logged, and the text is "MotionCommand exception: ...".
  bool Run(const std::string& description, std::int64_t startUtcMs, const std::string& thumbnail,
           std::string& errorText);
  // Commands started and not yet waited for.
  int Running() const;

 private:
  struct Child {
    pid_t pid;
    std::chrono::steady_clock::time_point deadline;
    bool killed;
  };
  void Wait();

  MotionCommandSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Child> children_;
  bool stopping_ = false;
  std::thread waiter_;
};

}  // namespace vistrelon
