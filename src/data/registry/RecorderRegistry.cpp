/*
 * Registers this recorder in a PostgreSQL database shared by the site and decides which views it
 * records. Register opens the connection and tunes keepalives. Under a site-wide lock it replaces
 * any stale row of the same name with one naming this server session by pid and start time.
 * Heartbeat then stamps that row, extends the recorder's leases and ends recorders that stopped
 * beating. TryTake and GiveUp take and release a view through a session advisory lock plus a lease
 * row, keeping held views in held_. Lost clears all local state and closes the connection, which
 * drops the session's locks on the server.
 */
#include "data/registry/RecorderRegistry.h"

#include <functional>

#include <stdexcept>
#include <utility>

#include "data/engine/PgConnection.h"

namespace vistrelon {

namespace {

// The server's clock in ms since 1970: the one clock all recorders agree on.
const std::string kNowMs = "(extract(epoch from clock_timestamp()) * 1000)::bigint";
// A recorder's row whose server session is still there (the pid alone could be reused).
const std::string kSessionAlive =
    "EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.pid = r.BackendPid AND "
    "(extract(epoch from a.backend_start) * 1000)::bigint = r.BackendStartMs)";
// Hashes the lower-cased view key to the 64-bit advisory lock key, so keys that differ only in
// case lock the same view.
const std::string kViewLockKey = "hashtextextended(lower($1), 0)";
// Registrations and the making of the tables, one at a time across the site.
const std::string kRegistryLock = "hashtextextended('vistrelon recorder registry', 0)";

const char* const kApplicationName = "vistrelon-recorder";

// Thrown for every failure here; each public operation catches it as std::exception and turns it
// into errorText.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

RecorderRegistry::RecorderRegistry(RegistryTimes times)
    : times_(times), conn_(std::make_unique<PgConnection>()) {}

// Leaves the registry on destruction so the row and leases do not wait to go stale; errors are
// dropped.
RecorderRegistry::~RecorderRegistry() {
  if (!Registered()) return;
  std::string ignored;
  Unregister(ignored);
}

bool RecorderRegistry::Registered() const {
  return conn_->IsOpen() && backendPid_ != 0;
}

void RecorderRegistry::Exec(const std::string& sql, const std::vector<std::string>& params) {
  Rows(sql, params);
}

// Each row comes back as strings, so booleans arrive as "t" or "f" and numbers as text; the
// callers compare and parse them in that form.
std::vector<std::vector<std::string>> RecorderRegistry::Rows(
    const std::string& sql, const std::vector<std::string>& params) {
  PgRows rows;
  std::string errorText;
  if (!conn_->Exec(sql, params, rows, errorText)) throw Failure(errorText);
  return std::move(rows.rows);
}

// Runs body in a transaction holding the registry lock. The lock is transaction-scoped, so COMMIT
// or ROLLBACK releases it, and registrations across the site run one at a time. The rollback
// bypasses Rows so that its own failure cannot replace the exception rethrown.
void RecorderRegistry::Locked(const std::function<void()>& body) {
  Exec("BEGIN", {});
  try {
    Exec("SELECT pg_advisory_xact_lock(" + kRegistryLock + ")", {});
    body();
    Exec("COMMIT", {});
  } catch (...) {
    PgRows ignored;
    std::string ignoredText;
    conn_->Exec("ROLLBACK", {}, ignored, ignoredText);
    throw;
  }
}

// The unquoted names fold to ca_recorder and ca_view_lease, which are the names Register checks
// with to_regclass.
const std::vector<std::string>& RecorderRegistry::TableStatements() {
  // Unquoted names: the registry's own statements name them so, which PostgreSQL folds to lower
  // case.
  static const std::vector<std::string> statements = {
      "CREATE TABLE IF NOT EXISTS CA_RECORDER (Name text NOT NULL, Host text NOT NULL DEFAULT "
      "'', BackendPid integer NOT NULL, BackendStartMs bigint NOT NULL, StartedMs bigint NOT "
      "NULL, HeartbeatMs bigint NOT NULL)",
      "CREATE UNIQUE INDEX IF NOT EXISTS CA_RECORDER_NAME ON CA_RECORDER (lower(Name))",
      "CREATE TABLE IF NOT EXISTS CA_VIEW_LEASE (ViewGUID text PRIMARY KEY, Recorder text NOT "
      "NULL, UntilMs bigint NOT NULL)"};
  return statements;
}

// Closing the connection ends the server session, which releases every session advisory lock it
// held, so held_ and the server agree again.
void RecorderRegistry::Lost() {
  held_.clear();
  leaseUntil_ = {};
  backendPid_ = 0;
  conn_->Close();
}

bool RecorderRegistry::Register(const std::string& url, const std::string& name,
                                const std::string& host, std::string& errorText) {
  try {
    if (name.empty()) throw Failure("a recorder needs a name");
    Lost();
    std::string openError;
    if (!conn_->Open(url, openError)) throw Failure(openError);
    Exec("SELECT set_config('application_name', $1, false)", {kApplicationName});
    // The notices of tables that exist already are nobody's business.
    Exec("SELECT set_config('client_min_messages', 'warning', false)", {});
    // The server's side of the connection probes too, as the client's does: the session of a
    // machine that vanished (power, network) ends, and its locks with it, 8 s after its last
    // word instead of the system's two hours; with the others' look every 5 s its views move
    // within 15 s. Three probes unanswered over 6 s are an outage, not a lost packet.
    for (const auto& [keyword, value] :
         {std::pair<const char*, const char*>{"tcp_keepalives_idle", "2"},
          {"tcp_keepalives_interval", "2"},
          {"tcp_keepalives_count", "3"},
          // The same when a reply was on its way as the machine went: keepalives wait for
          // sent data to be acknowledged first, which then never happens.
          {"tcp_user_timeout", "8000"}})
      Exec("SELECT set_config($1, $2, false)", {keyword, value});
    // The tables are the database's upgrade's to make, which every program runs as it opens it.
    if (Rows("SELECT to_regclass('ca_recorder') IS NOT NULL AND to_regclass('ca_view_lease') IS "
             "NOT NULL",
             {})
            .front()
            .front() != "t")
      throw Failure("the database has no recorders' list: open it with this release first");
    // The pid together with the session's start time names this session, because a later session
    // may reuse the pid alone; kSessionAlive checks both.
    const auto self = Rows(
        "SELECT pid, (extract(epoch from backend_start) * 1000)::bigint FROM pg_stat_activity "
        "WHERE pid = pg_backend_pid()",
        {});
    if (self.size() != 1) throw Failure("the server does not show this session");

    const auto sent = Clock::now();
    Locked([&] {
      const auto before =
          Rows("SELECT r.Name, r.Host, r.BackendPid, r.BackendStartMs, r.HeartbeatMs >= " + kNowMs +
                   " - $2::bigint, " + kSessionAlive +
                   " FROM CA_RECORDER r WHERE lower(r.Name) = lower($1)",
               {name, std::to_string(times_.live.count())});
      if (!before.empty()) {
        const auto& row = before.front();
        // A fresh beat with a live session is a running recorder and is refused. A live session
        // with a stale beat is frozen and is terminated, waiting up to 5000 ms. A session that is
        // gone needs only its rows deleted.
        const bool fresh = row[4] == "t";
        const bool alive = row[5] == "t";
        if (fresh && alive)
          throw Failure("a recorder named " + row[0] + " is running on " +
                        (row[1].empty() ? std::string("an unknown host") : row[1]));
        // One of this name that stopped beating: its session goes, and its locks with it.
        if (alive)
          Rows(
              "SELECT pg_terminate_backend(a.pid, 5000) FROM pg_stat_activity a WHERE a.pid "
              "= $1::integer AND (extract(epoch from a.backend_start) * 1000)::bigint = "
              "$2::bigint",
              {row[2], row[3]});
        // The rows are replaced inside the locked transaction, so no other registration sees the
        // name free in between.
        Exec("DELETE FROM CA_VIEW_LEASE WHERE lower(Recorder) = lower($1)", {name});
        Exec("DELETE FROM CA_RECORDER WHERE lower(Name) = lower($1)", {name});
      }
      Exec(
          "INSERT INTO CA_RECORDER (Name, Host, BackendPid, BackendStartMs, StartedMs, "
          "HeartbeatMs) VALUES ($1, $2, $3::integer, $4::bigint, " +
              kNowMs + ", " + kNowMs + ")",
          {name, host, self[0][0], self[0][1]});
    });
    name_ = name;
    backendPid_ = std::stoi(self[0][0]);
    // The local lease ends at 9/10 of live after sending, so it expires before the others count
    // this recorder as stale; a live of 15000 ms gives 13500 ms after sent.
    leaseUntil_ = sent + times_.live * 9 / 10;
    return true;
  } catch (const std::exception& e) {
    Lost();
    errorText = "Register exception: " + std::string(e.what());
    return false;
  }
}

bool RecorderRegistry::Heartbeat(std::string& errorText) {
  try {
    if (!Registered()) throw Failure("this recorder is not registered");
    // The others count a beat from the moment the server stamps it, which is after this.
    const auto sent = Clock::now();
    // The lease update runs only when the beat row was updated, and the beat matches only this
    // session's pid. A row that another session of the same name now owns is therefore never
    // refreshed, and count(*) of beat is 1 or 0.
    const auto beat =
        Rows("WITH beat AS (UPDATE CA_RECORDER SET HeartbeatMs = " + kNowMs +
                 " WHERE lower(Name) = lower($1) AND BackendPid = pg_backend_pid() RETURNING 1), "
                 "lease AS (UPDATE CA_VIEW_LEASE SET UntilMs = " +
                 kNowMs +
                 " + $2::bigint WHERE lower(Recorder) = lower($1) AND EXISTS (SELECT 1 FROM beat)) "
                 "SELECT count(*) FROM beat",
             {name_, std::to_string(times_.live.count())});
    // Zero means another recorder or a new registration of this name removed the row; Lost closes
    // the session so its view locks go too.
    if (beat.empty() || beat[0][0] != "1") {
      Lost();
      throw Failure("another recorder took this one for dead; its views are lost");
    }
    leaseUntil_ = sent + times_.live * 9 / 10;
    // Runs after this recorder's own beat; a failure there makes Heartbeat return false although
    // leaseUntil_ was already moved.
    EndDeadRecorders();
    return true;
  } catch (const std::exception& e) {
    if (!conn_->IsOpen()) Lost();
    errorText = "Heartbeat exception: " + std::string(e.what());
    return false;
  }
}

void RecorderRegistry::EndDeadRecorders() {
  // Picks other recorders whose beat is older than live or whose session is gone; the fourth
  // column tells whether the session still exists.
  const auto dead = Rows("SELECT r.Name, r.BackendPid, r.BackendStartMs, " + kSessionAlive +
                             " FROM CA_RECORDER r WHERE lower(r.Name) <> lower($1) AND "
                             "(r.HeartbeatMs < " +
                             kNowMs + " - $2::bigint OR NOT " + kSessionAlive + ")",
                         {name_, std::to_string(times_.live.count())});
  std::string refused;
  for (const auto& row : dead) {
    if (row[3] == "t") {
      // Frozen, not dead: its session keeps its locks until the server ends it.
      PgRows ignored;
      std::string terminateError;
      // Called directly rather than through Exec, so a refusal is collected instead of stopping
      // the loop.
      if (!conn_->Exec("SELECT pg_terminate_backend(a.pid, 5000) FROM pg_stat_activity a WHERE "
                       "a.pid = $1::integer AND (extract(epoch from a.backend_start) * "
                       "1000)::bigint = $2::bigint",
                       {row[1], row[2]}, ignored, terminateError)) {
        refused += (refused.empty() ? "" : "; ") + row[0] + ": " + terminateError;
        continue;
      }
    }
    // Only the row of that session: the recorder may have come back meanwhile.
    Exec(
        "WITH gone AS (DELETE FROM CA_RECORDER WHERE lower(Name) = lower($1) AND BackendPid = "
        "$2::integer RETURNING 1) DELETE FROM CA_VIEW_LEASE WHERE lower(Recorder) = lower($1) "
        "AND EXISTS (SELECT 1 FROM gone)",
        {row[0], row[1]});
  }
  if (!refused.empty()) throw Failure("cannot end recorders that stopped beating: " + refused);
}

bool RecorderRegistry::TryTake(const std::string& viewKey, bool& taken, std::string& errorText) {
  taken = false;
  try {
    if (!Registered()) throw Failure("this recorder is not registered");
    if (!LeaseValid()) throw Failure("this recorder's lease ran out");
    // An already held view is answered without the server. This matters because a session can take
    // the same advisory lock again and would then need to unlock it twice.
    if (held_.count(viewKey)) {
      taken = true;
      return true;
    }
    const auto lock = Rows("SELECT pg_try_advisory_lock(" + kViewLockKey + ")", {viewKey});
    // False means another session holds the view; that is a success with taken false.
    if (lock.empty() || lock[0][0] != "t") return true;
    try {
      // The upsert overwrites a lease row left by a recorder that no longer holds the lock.
      Exec("INSERT INTO CA_VIEW_LEASE (ViewGUID, Recorder, UntilMs) VALUES ($1, $2, " + kNowMs +
               " + $3::bigint) ON CONFLICT (ViewGUID) DO UPDATE SET Recorder = "
               "EXCLUDED.Recorder, UntilMs = EXCLUDED.UntilMs",
           {viewKey, name_, std::to_string(times_.live.count())});
    } catch (...) {
      PgRows ignored;
      std::string ignoredText;
      // Released when the lease row cannot be written, so no lock is held that held_ does not
      // list.
      conn_->Exec("SELECT pg_advisory_unlock(" + kViewLockKey + ")", {viewKey}, ignored,
                  ignoredText);
      throw;
    }
    held_.insert(viewKey);
    taken = true;
    return true;
  } catch (const std::exception& e) {
    if (!conn_->IsOpen()) Lost();
    errorText = "TryTake exception: " + std::string(e.what());
    return false;
  }
}

bool RecorderRegistry::GiveUp(const std::string& viewKey, std::string& errorText) {
  try {
    if (!held_.erase(viewKey)) return true;
    Exec("SELECT pg_advisory_unlock(" + kViewLockKey + ")", {viewKey});
    // Deletes the lease only if it is still in this recorder's name.
    Exec("DELETE FROM CA_VIEW_LEASE WHERE ViewGUID = $1 AND lower(Recorder) = lower($2)",
         {viewKey, name_});
    return true;
  } catch (const std::exception& e) {
    if (!conn_->IsOpen()) Lost();
    errorText = "GiveUp exception: " + std::string(e.what());
    return false;
  }
}

bool RecorderRegistry::LiveRecorders(std::vector<LiveRecorder>& recorders, std::string& errorText) {
  try {
    if (!Registered()) throw Failure("this recorder is not registered");
    // Counts only recorders with a fresh beat and a live session, each with the number of its
    // leases not yet expired, ordered by name ignoring case.
    const auto rows = Rows(
        "SELECT r.Name, r.Host, (SELECT count(*) FROM CA_VIEW_LEASE l WHERE lower(l.Recorder) = "
        "lower(r.Name) AND l.UntilMs > " +
            kNowMs + ") FROM CA_RECORDER r WHERE r.HeartbeatMs >= " + kNowMs +
            " - $1::bigint AND " + kSessionAlive + " ORDER BY lower(r.Name)",
        {std::to_string(times_.live.count())});
    std::vector<LiveRecorder> out;
    for (const auto& row : rows)
      out.push_back({row[0], row[1], static_cast<std::size_t>(std::stoull(row[2]))});
    recorders = std::move(out);
    return true;
  } catch (const std::exception& e) {
    if (!conn_->IsOpen()) Lost();
    errorText = "LiveRecorders exception: " + std::string(e.what());
    return false;
  }
}

bool RecorderRegistry::Holders(std::map<std::string, std::string>& holders,
                               std::string& errorText) {
  try {
    if (!Registered()) throw Failure("this recorder is not registered");
    // A view is listed only while its lease is unexpired and its recorder beats with a live
    // session. ViewGUID is the lease table's key, so each view appears at most once.
    const auto rows = Rows(
        "SELECT l.ViewGUID, r.Name FROM CA_VIEW_LEASE l JOIN CA_RECORDER r ON lower(r.Name) = "
        "lower(l.Recorder) WHERE l.UntilMs > " +
            kNowMs + " AND r.HeartbeatMs >= " + kNowMs + " - $1::bigint AND " + kSessionAlive,
        {std::to_string(times_.live.count())});
    std::map<std::string, std::string> out;
    for (const auto& row : rows) out[row[0]] = row[1];
    holders = std::move(out);
    return true;
  } catch (const std::exception& e) {
    if (!conn_->IsOpen()) Lost();
    errorText = "Holders exception: " + std::string(e.what());
    return false;
  }
}

bool RecorderRegistry::Unregister(std::string& errorText) {
  try {
    if (!Registered()) {
      Lost();
      return true;
    }
    // Releases every session advisory lock, including the views in held_, before the rows go.
    Exec("SELECT pg_advisory_unlock_all()", {});
    // Deletes only the row of this session, and deletes the leases only when that row was deleted,
    // so a newer registration of the same name keeps its own.
    Exec(
        "WITH gone AS (DELETE FROM CA_RECORDER WHERE lower(Name) = lower($1) AND BackendPid = "
        "pg_backend_pid() RETURNING 1) DELETE FROM CA_VIEW_LEASE WHERE lower(Recorder) = "
        "lower($1) AND EXISTS (SELECT 1 FROM gone)",
        {name_});
    Lost();
    return true;
  } catch (const std::exception& e) {
    Lost();
    errorText = "Unregister exception: " + std::string(e.what());
    return false;
  }
}

}  // namespace vistrelon
