/*
 * Slows failed logins with two maps, one keyed by client address and one by upper-cased user name,
 * both guarded by mutex_. Failed records each failure in both maps, WaitBefore answers with the
 * longer of the two waits, and Succeeded drops both keys. A new key entering a full map prunes
 * that map first.
 */
#include "web/LoginThrottle.h"

#include <algorithm>

#include "services/IniFile.h"

namespace vistrelon::web {

namespace {

constexpr std::size_t kFailuresAllowed = 5;
constexpr auto kWindow = std::chrono::minutes(1);
constexpr int kLongestWaitSeconds = 300;
// A key quiet this long starts again from 1 s.
constexpr auto kForgetAfter = std::chrono::minutes(15);
constexpr std::size_t kMostEntries = 10000;

}  // namespace

// Rounds up, so 0.2 s left is answered as 1 s; a key never seen, or whose wait has passed, answers
// 0.
int LoginThrottle::WaitFor(const Entries& entries, const std::string& key, Clock::time_point now) {
  const auto it = entries.find(key);
  if (it == entries.end() || now >= it->second.blockedUntil) return 0;
  const auto left = std::chrono::ceil<std::chrono::seconds>(it->second.blockedUntil - now);
  return static_cast<int>(std::max<long>(1, static_cast<long>(left.count())));
}

int LoginThrottle::WaitBefore(const std::string& address, const std::string& user,
                              Clock::time_point now) {
  std::lock_guard lock(mutex_);
  return std::max(WaitFor(addresses_, address, now), WaitFor(names_, AsciiUpper(user), now));
}

void LoginThrottle::Fail(Entries& entries, const std::string& key, Clock::time_point now) {
  if (entries.size() >= kMostEntries && !entries.count(key)) Prune(entries, now);
  Entry& entry = entries[key];
  // A zero lastFailure marks a new entry, which has nothing to forget.
  if (entry.lastFailure != Clock::time_point{} && now - entry.lastFailure > kForgetAfter)
    entry = {};
  entry.lastFailure = now;
  std::erase_if(entry.failures, [&](Clock::time_point t) { return now - t >= kWindow; });
  entry.failures.push_back(now);
  // Once held back, each further failure holds it back again: waits past a minute must not
  // buy five more free tries.
  if (entry.failures.size() >= kFailuresAllowed || entry.penaltySeconds > 1) {
    // Example: the fifth failure within a minute holds the key back 1 s and sets the next wait to
    // 2; later failures give 2, 4 and so on up to 256 s, then 300 s from there on, as min(512,
    // 300) is 300.
    entry.blockedUntil = now + std::chrono::seconds(entry.penaltySeconds);
    entry.penaltySeconds = std::min(entry.penaltySeconds * 2, kLongestWaitSeconds);
  }
}

void LoginThrottle::Failed(const std::string& address, const std::string& user,
                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Fail(addresses_, address, now);
  Fail(names_, AsciiUpper(user), now);
}

void LoginThrottle::Succeeded(const std::string& address, const std::string& user) {
  std::lock_guard lock(mutex_);
  addresses_.erase(address);
  names_.erase(AsciiUpper(user));
}

void LoginThrottle::Prune(Entries& entries, Clock::time_point now) {
  std::erase_if(entries, [&](const auto& item) {
    // Drops first every key that is neither held back now nor failed within the last minute.
    return now >= item.second.blockedUntil && now - item.second.lastFailure >= kWindow;
  });
  if (entries.size() < kMostEntries) return;
  // Still full of keys held back: the tenth that failed longest ago give way.
  std::vector<Clock::time_point> times;
  times.reserve(entries.size());
  for (const auto& item : entries) times.push_back(item.second.lastFailure);
  // With 10000 keys the cut is at place 1000, and the keys that failed before the time found there
  // go, about a thousand of them.
  auto cut = times.begin() + static_cast<long>(times.size() / 10);
  std::nth_element(times.begin(), cut, times.end());
  const auto before = *cut;
  std::erase_if(entries, [&](const auto& item) { return item.second.lastFailure < before; });
  while (entries.size() >= kMostEntries) entries.erase(entries.begin());
}

}  // namespace vistrelon::web
