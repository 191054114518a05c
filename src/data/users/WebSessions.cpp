/*
 * Stores web login sessions in CA_WEB_SESSION, keyed by the hash of the session id, and runs each
 * operation as a bound statement on the named connection inside Guarded. CreateWebSession copies
 * the user's name from CA_USER, so a session is stored only if the user row exists at that moment.
 * FindWebSession and TouchWebSession look sessions up by hash. The delete functions end one
 * session, all of one user's sessions, or the sessions WebSessionLive would reject, using the same
 * two cutoffs.
 */
#include "data/users/WebSessions.h"

#include <stdexcept>

#include "data/engine/BoundStatements.h"
#include "data/users/SecretToken.h"

namespace vistrelon {

// UserName uses NOCASE so the per-user index and the per-user deletes match a name in any case.
// The primary key on SessionHash means each id hash names at most one session.
const TableShape& WebSessionTable() {
  static const TableShape table{
      "CA_WEB_SESSION",
      {
          {"SessionHash", "VARCHAR(64) NOT NULL", "''"},
          {"UserName", "VARCHAR(64) COLLATE NOCASE NOT NULL", "''"},
          {"CreatedMs", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"LastUsedMs", "INTEGER NOT NULL DEFAULT 0", "0"},
      },
      {
          // A new password or a deleted user ends that user's sessions.
          "CREATE INDEX IF NOT EXISTS IDX_WEB_SESSION_USER ON \"CA_WEB_SESSION\" (UserName)",
      },
      "PRIMARY KEY (SessionHash)"};
  return table;
}

namespace {

std::string Num(std::int64_t n) {
  return std::to_string(n);
}

}  // namespace

// Both boundaries count as live. With nowMs 10000 and idleMs 3000, a session last used at 7000 is
// live and one last used at 6999 is not; CreatedMs is checked against absoluteMs the same way.
bool WebSessionLive(const WebSessionRow& session, std::int64_t nowMs, std::int64_t idleMs,
                    std::int64_t absoluteMs) {
  return session.LastUsedMs >= nowMs - idleMs && session.CreatedMs >= nowMs - absoluteMs;
}

bool CreateWebSession(const std::string& connection, const std::string& sessionHash,
                      const std::string& userName, std::int64_t createdMs, std::string& errorText) {
  return Guarded("CreateWebSession", errorText, [&] {
    // An empty hash is refused here, just as FindWebSession never finds one.
    if (sessionHash.empty()) throw std::runtime_error("the session has no id");
    // Taken from the user's row: a session never outlives the check that its user is there.
    const auto added = RunBoundOn(
        connection,
        "INSERT INTO \"CA_WEB_SESSION\" (SessionHash, UserName, CreatedMs, LastUsedMs) "
        "SELECT CAST(? AS TEXT), UserName, CAST(? AS INTEGER), CAST(? AS INTEGER) FROM \"CA_USER\" "
        "WHERE UserName = ?",
        {sessionHash, Num(createdMs), Num(createdMs), userName});
    // Zero inserted rows means the SELECT found no user of that name in any case, so nothing was
    // stored.
    if (added == 0) throw std::runtime_error("there is no user named \"" + userName + "\"");
  });
}

bool FindWebSession(const std::string& connection, const std::string& sessionHash, bool& found,
                    WebSessionRow& session, std::string& errorText) {
  found = false;
  return Guarded("FindWebSession", errorText, [&] {
    // An empty hash finds nothing without running a query; found stays false and the call
    // succeeds.
    if (sessionHash.empty()) return;
    auto q = SelectBoundOn(connection,
                           "SELECT SessionHash, UserName, CreatedMs, LastUsedMs FROM "
                           "\"CA_WEB_SESSION\" WHERE SessionHash = ?",
                           {sessionHash});
    // A missing row is not a failure: the call returns true with found false.
    if (q->RecordCount() == 0) return;
    q->First();
    WebSessionRow row;
    row.SessionHash = q->FieldByName("SessionHash");
    row.UserName = q->FieldByName("UserName");
    row.CreatedMs = IntField(*q, "CreatedMs");
    row.LastUsedMs = IntField(*q, "LastUsedMs");
    // The key found the row; the stored form of the secret is confirmed in constant time.
    if (!SameSecretHash(row.SessionHash, sessionHash)) return;
    session = std::move(row);
    found = true;
  });
}

bool TouchWebSession(const std::string& connection, const std::string& sessionHash,
                     std::int64_t usedMs, bool& found, std::string& errorText) {
  found = false;
  return Guarded("TouchWebSession", errorText, [&] {
    // found says whether a row was updated, so an unknown or already deleted session reads as not
    // found while the call still succeeds.
    found = RunBoundOn(connection,
                       "UPDATE \"CA_WEB_SESSION\" SET LastUsedMs = CAST(? AS INTEGER) WHERE "
                       "SessionHash = ?",
                       {Num(usedMs), sessionHash}) > 0;
  });
}

bool DeleteWebSession(const std::string& connection, const std::string& sessionHash,
                      std::string& errorText) {
  return Guarded("DeleteWebSession", errorText, [&] {
    // The count of deleted rows is dropped, so deleting a session that does not exist still
    // succeeds.
    RunBoundOn(connection, "DELETE FROM \"CA_WEB_SESSION\" WHERE SessionHash = ?", {sessionHash});
  });
}

bool DeleteWebUserSessions(const std::string& connection, const std::string& userName,
                           std::int64_t& deleted, std::string& errorText) {
  deleted = 0;
  return Guarded("DeleteWebUserSessions", errorText, [&] {
    // deleted gets the number of rows removed; it stays 0 if the statement throws.
    deleted =
        RunBoundOn(connection, "DELETE FROM \"CA_WEB_SESSION\" WHERE UserName = ?", {userName});
  });
}

bool DeleteExpiredWebSessions(const std::string& connection, std::int64_t nowMs,
                              std::int64_t idleMs, std::int64_t absoluteMs, std::int64_t& deleted,
                              std::string& errorText) {
  deleted = 0;
  // With nowMs 10000, idleMs 3000 and absoluteMs 8000 the cutoffs are 7000 and 2000, so a session
  // created at 1500 is deleted even if it was used at 9000.
  return Guarded("DeleteExpiredWebSessions", errorText, [&] {
    // The negation of WebSessionLive.
    deleted = RunBoundOn(connection,
                         "DELETE FROM \"CA_WEB_SESSION\" WHERE LastUsedMs < CAST(? AS INTEGER) OR "
                         "CreatedMs < CAST(? AS INTEGER)",
                         {Num(nowMs - idleMs), Num(nowMs - absoluteMs)});
  });
}

}  // namespace vistrelon
