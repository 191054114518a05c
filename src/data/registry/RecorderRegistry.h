// The recorders that share one PostgreSQL camera database, and the views each of them holds.
// Each recorder registers under its name (CA_RECORDER) and beats every few seconds; it holds a
// view by a session-level advisory lock, which the server lets go when the recorder's
// connection ends in any way, and by a lease (CA_VIEW_LEASE) renewed with each beat. A recorder
// that stopped beating (frozen, or its machine gone while the server still keeps its session)
// is ended by the next live one that beats: its server session is terminated, which frees its
// locks, and its rows go. Every time is the server's clock, so the machines' clocks never
// matter; the only local time is the steady-clock moment until which this recorder's own lease
// holds, which it checks before writing anything of a view.
//
// The registry owns its own connection: advisory locks belong to a session, so it is never the
// data layer's shared one. Every recorder must log in as the same role (a role may end only
// its own sessions).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vistrelon {

class PgConnection;

struct RegistryTimes {
  std::chrono::milliseconds heartbeat{5000};  // how often a recorder beats
  std::chrono::milliseconds live{15000};      // a recorder without a beat for longer is dead
};

struct LiveRecorder {
  std::string name;
  std::string host;
  std::size_t views = 0;  // held under a lease that runs
};

class RecorderRegistry {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RecorderRegistry(RegistryTimes times = {});
  // Unregisters when registered (a failure is not reported: the server frees the locks anyway
  // when the connection ends).
  ~RecorderRegistry();
  RecorderRegistry(const RecorderRegistry&) = delete;
  RecorderRegistry& operator=(const RecorderRegistry&) = delete;

  // Connects, makes the tables when missing and enters this recorder. Refused while a live
  // recorder of the same name runs; one of that name that died is replaced.
  // "Register exception: " + message.
  bool Register(const std::string& url, const std::string& name, const std::string& host,
                std::string& errorText);
  bool Registered() const;
  const std::string& Name() const { return name_; }

  // Renews the beat and the leases of the views held, and ends recorders that stopped beating.
  // False when the connection or this recorder's row is gone: every view is lost then.
  // "Heartbeat exception: " + message.
  bool Heartbeat(std::string& errorText);

  // Takes the view when nobody holds it: taken says whether it did.
  // "TryTake exception: " + message.
  bool TryTake(const std::string& viewKey, bool& taken, std::string& errorText);
  // Lets the view go. "GiveUp exception: " + message.
  bool GiveUp(const std::string& viewKey, std::string& errorText);
  // The views this recorder holds.
  const std::set<std::string>& Held() const { return held_; }

  // The recorders alive now (a beat within the live time and a server session), this one
  // among them, by name. "LiveRecorders exception: " + message.
  bool LiveRecorders(std::vector<LiveRecorder>& recorders, std::string& errorText);
  // Of every view under a running lease of a live recorder: its holder.
  // "Holders exception: " + message.
  bool Holders(std::map<std::string, std::string>& holders, std::string& errorText);

  // Until when this recorder may write the views it holds: the moment before the others may
  // find it dead, counted from the last beat (or registration) that got through.
  Clock::time_point LeaseValidUntil() const { return leaseUntil_; }
  bool LeaseValid(Clock::time_point now = Clock::now()) const { return now < leaseUntil_; }

  // Lets every view go, removes this recorder's row and closes the connection.
  // "Unregister exception: " + message.
  bool Unregister(std::string& errorText);

  // The statements that make the recorders' list and the views' leases where they are missing,
  // in the words of the embedded engine; the database's upgrade steps run them on both engines.
  static const std::vector<std::string>& TableStatements();

  // The server process of this recorder's session (for tests and the log).
  int BackendPid() const { return backendPid_; }

 private:
  void Exec(const std::string& sql, const std::vector<std::string>& params);
  std::vector<std::vector<std::string>> Rows(const std::string& sql,
                                             const std::vector<std::string>& params);
  // One transaction under the registry's lock, undone when the body throws.
  void Locked(const std::function<void()>& body);
  void EndDeadRecorders();
  void Lost();

  RegistryTimes times_;
  std::unique_ptr<PgConnection> conn_;
  std::string name_;
  int backendPid_ = 0;
  std::set<std::string> held_;
  Clock::time_point leaseUntil_{};
};

}  // namespace vistrelon
