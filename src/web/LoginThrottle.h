// Failed logins slowed per client address and per user name: after 5 failures within a minute
// each further try is refused at once until a wait has passed, 1 s at first, doubling with each
// further failure up to 300 s. A success, or 15 minutes without a failure, clears the name or
// the address. Bounded in memory.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vistrelon::web {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  // Seconds to wait before trying again (0: the try may go ahead).
  int WaitBefore(const std::string& address, const std::string& user, Clock::time_point now);
  void Failed(const std::string& address, const std::string& user, Clock::time_point now);
  void Succeeded(const std::string& address, const std::string& user);

 private:
  struct Entry {
    std::vector<Clock::time_point> failures;  // within the last minute
    Clock::time_point blockedUntil{};
    int penaltySeconds = 1;
    Clock::time_point lastFailure{};
  };
  using Entries = std::map<std::string, Entry>;
  static int WaitFor(const Entries& entries, const std::string& key, Clock::time_point now);
  static void Fail(Entries& entries, const std::string& key, Clock::time_point now);
  static void Prune(Entries& entries, Clock::time_point now);

  std::mutex mutex_;
  // Apart, so that a flood of made-up names cannot push out the address that sends them.
  Entries addresses_;
  Entries names_;
};

}  // namespace vistrelon::web
