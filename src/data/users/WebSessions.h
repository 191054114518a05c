// The web server's login sessions (CA_WEB_SESSION in the camera database): each is kept by the
// SHA-256 of its id (SecretTokenHash), never the id the browser holds, with its user and times.
// Each operation runs on the connection named and follows the error convention: false with
// "<Operation> exception: <message>".
#pragma once

#include <cstdint>
#include <string>

#include "data/engine/TableShape.h"

namespace vistrelon {

struct WebSessionRow {
  std::string SessionHash;  // SecretTokenHash of the session's id
  std::string UserName;     // as the user's row spells it
  std::int64_t CreatedMs = 0;
  std::int64_t LastUsedMs = 0;
};

// The table, made by the schema's steps.
const TableShape& WebSessionTable();

// Whether a session is still good at nowMs: used within idleMs and begun within absoluteMs.
// DeleteExpiredWebSessions deletes exactly those that are not.
bool WebSessionLive(const WebSessionRow& session, std::int64_t nowMs, std::int64_t idleMs,
                    std::int64_t absoluteMs);

// Stores a session of the user named (in any case; the user's own spelling is stored), with
// LastUsedMs = CreatedMs. A user that is not there (deleted meanwhile) is a failure.
// "CreateWebSession exception: " + message.
bool CreateWebSession(const std::string& connection, const std::string& sessionHash,
                      const std::string& userName, std::int64_t createdMs, std::string& errorText);
// The session of that hash; an empty hash finds none. "FindWebSession exception: " + message.
bool FindWebSession(const std::string& connection, const std::string& sessionHash, bool& found,
                    WebSessionRow& session, std::string& errorText);
// Stores the time the session was last used. "TouchWebSession exception: " + message.
bool TouchWebSession(const std::string& connection, const std::string& sessionHash,
                     std::int64_t usedMs, bool& found, std::string& errorText);
// Ends one session (a logout); one that is not there is no failure.
// "DeleteWebSession exception: " + message.
bool DeleteWebSession(const std::string& connection, const std::string& sessionHash,
                      std::string& errorText);
// Ends every session of the user named (in any case). "DeleteWebUserSessions exception: " +
// message.
bool DeleteWebUserSessions(const std::string& connection, const std::string& userName,
                           std::int64_t& deleted, std::string& errorText);
// Ends the sessions that are no longer live at nowMs (WebSessionLive).
// "DeleteExpiredWebSessions exception: " + message.
bool DeleteExpiredWebSessions(const std::string& connection, std::int64_t nowMs,
                              std::int64_t idleMs, std::int64_t absoluteMs, std::int64_t& deleted,
                              std::string& errorText);

}  // namespace vistrelon
