/*
 * Decides who sent a request and manages sessions in a database opened on first use. Identify
 * prefers a bearer token; otherwise it hashes the session cookie, looks the hash up, checks it
 * against the idle and longest limits, and writes its last use at most once a minute. LogIn
 * throttles by peer and typed name, checks the password, and on success stores only the hash of a
 * new random id, which goes to the client in the cookie. Database errors are logged and become an
 * empty user, a 503, or a logout that still clears the cookie.
 */
#include "web/WebLogin.h"

#include <chrono>
#include <map>
#include <stdexcept>

#include "data/engine/AdsConnection.h"
#include "data/engine/AdsDatabase.h"
#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"
#include "data/users/WebSessions.h"
#include "data/users/WebUsers.h"
#include "services/ErrorLog.h"
#include "web/CookieHeader.h"
#include "web/QueryString.h"

namespace vistrelon::web {

namespace {

// Passed to WebSessionLive and DeleteExpiredWebSessions: 12 hours is 43,200,000 ms, and 30 days
// below is 2,592,000,000 ms, past 32-bit range, hence LL.
constexpr std::int64_t kIdleMs = 12LL * 3600 * 1000;
constexpr std::int64_t kLongestMs = 30LL * 24 * 3600 * 1000;
// A session's last use is written at most this often.
constexpr std::int64_t kTouchEveryMs = 60 * 1000;

// Wall-clock milliseconds since the epoch, the unit session times are stored and compared in.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// What may stand in the log of a name a client typed: printable ASCII, cut short.
std::string LoggedName(const std::string& name) {
  std::string shown;
  // A name containing a newline is logged with '?' in its place, so a typed name cannot add lines
  // to the log; anything past 64 bytes is cut.
  for (const char c : name.substr(0, 64)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  return shown;
}

std::string BearerToken(const std::string& authorization) {
  const std::string prefix = "Bearer ";
  // The prefix match is case-sensitive, and "Bearer " with nothing after it yields empty, which
  // Identify treats as no token.
  if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix))
    return "";
  return authorization.substr(prefix.size());
}

WebAnswer Refused() {
  // The same words whether the name or the password was wrong.
  return WebAnswer::Error(401, "Wrong name or password.");
}

}  // namespace

WebLogin::WebLogin(std::string dataFolder, std::string databaseUrl)
    : dataFolder_(std::move(dataFolder)), databaseUrl_(std::move(databaseUrl)) {}

WebLogin::~WebLogin() {
  if (connection_) ADS_Disconnect(connection_);
}

std::string WebLogin::Connection() {
  if (!connection_) {
    std::string error;
    // An empty URL means the data folder's file.
    const bool made = databaseUrl_.empty()
                          ? ADS_Connect(dataFolder_, connection_, error, false)
                          : ADS_ConnectUrl(databaseUrl_, connection_, error, false);
    // The throw reaches a catch in every caller here, which logs it or reports it.
    if (!made) throw std::runtime_error(error);
  }
  return connection_->Name();
}

bool WebLogin::HasUsers(bool& any, std::string& errorText) {
  any = false;
  try {
    std::vector<WebUserRow> users;
    if (!SelectWebUsers(Connection(), users, errorText)) return false;
    any = !users.empty();
    return true;
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

std::string WebLogin::Identify(const WebRequest& request) {
  try {
    std::string error;
    const std::string token = BearerToken(request.authorization);
    // A request carrying a token is judged by the token alone: an unknown token gives no user,
    // even alongside a valid cookie.
    if (!token.empty()) {
      bool found = false;
      WebUserRow user;
      if (!FindWebUserByToken(Connection(), SecretTokenHash(token), found, user, error))
        WriteErrorLog(error);
      return found ? user.UserName : "";
    }
    const std::string id = CookieHeader::Find(request.cookie, kSessionCookie);
    // A cookie of any other length is refused without touching the database.
    if (id.size() != kSecretTokenCharacters) return "";
    const std::string hash = SecretTokenHash(id);
    bool found = false;
    WebSessionRow session;
    if (!FindWebSession(Connection(), hash, found, session, error)) {
      WriteErrorLog(error);
      return "";
    }
    const std::int64_t now = NowMs();
    if (!found || !WebSessionLive(session, now, kIdleMs, kLongestMs)) return "";
    // For example, a session last used 30 s ago is not written, but one used 90 s ago is. A failed
    // write is logged, and the user is still identified.
    if (now - session.LastUsedMs >= kTouchEveryMs &&
        !TouchWebSession(Connection(), hash, now, found, error))
      WriteErrorLog(error);
    return session.UserName;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("The web page's database cannot be read: ") + e.what());
    return "";
  }
}

WebAnswer WebLogin::LogIn(const WebRequest& request) {
  std::map<std::string, std::string> form;
  if (!QueryString::Parse(request.body, form) || !form.count("user") || !form.count("password"))
    return WebAnswer::Error(400, "Give a name and a password.");
  const std::string& name = form["user"];
  const auto now = LoginThrottle::Clock::now();
  // Asked before any database work. A non-zero wait goes to the client as Retry-After.
  if (const int wait = throttle_.WaitBefore(request.peer, name, now)) {
    WebAnswer answer = WebAnswer::Error(429, "Too many tries: wait and try again.");
    answer.headers.emplace_back("Retry-After", std::to_string(wait));
    return answer;
  }
  try {
    std::string error;
    bool found = false;
    WebUserRow user;
    if (!FindWebUser(Connection(), name, found, user, error)) throw std::runtime_error(error);
    // Hashed once, on the first login, and reused for every unknown name afterwards.
    if (decoyHash_.empty() && !HashPassword("not a password of anyone", decoyHash_, error))
      throw std::runtime_error(error);
    const bool right = VerifyPassword(form["password"], found ? user.PasswordHash : decoyHash_);
    if (!found || !right) {
      // Unknown names and wrong passwords both count toward the throttle and are logged with the
      // client's address and a printable form of the name.
      throttle_.Failed(request.peer, name, now);
      WriteErrorLog("web login refused for \"" + LoggedName(name) + "\" from " + request.peer);
      return Refused();
    }
    // Clears the throttle's record for this peer and name.
    throttle_.Succeeded(request.peer, name);
    std::string id;
    if (!NewSecretToken(id, error)) throw std::runtime_error(error);
    const std::int64_t nowMs = NowMs();
    std::int64_t expired = 0;
    // Expired sessions are swept on each successful login before the new one is stored; if any
    // step fails, the client gets a 503 and no cookie.
    if (!DeleteExpiredWebSessions(Connection(), nowMs, kIdleMs, kLongestMs, expired, error) ||
        !CreateWebSession(Connection(), SecretTokenHash(id), user.UserName, nowMs, error) ||
        !RecordWebUserLogin(Connection(), user.UserName, nowMs, found, error))
      throw std::runtime_error(error);
    WebAnswer answer = WebAnswer::Json(200, "{}");
    // Max-Age is 2,592,000 seconds, the longest life; the idle limit checked in Identify can end
    // the session sooner.
    answer.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + id +
                                                  "; Path=/; Secure; HttpOnly; SameSite=Strict; "
                                                  "Max-Age=" +
                                                  std::to_string(kLongestMs / 1000));
    return answer;
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("The web login failed: ") + e.what());
    return WebAnswer::Error(503, "The recorder cannot check logins now; try again.");
  }
}

WebAnswer WebLogin::LogOut(const WebRequest& request) {
  const std::string id = CookieHeader::Find(request.cookie, kSessionCookie);
  // The database is asked only when a cookie was sent, and the clearing cookie below goes out even
  // if that step fails.
  if (!id.empty()) {
    try {
      std::string error;
      if (!DeleteWebSession(Connection(), SecretTokenHash(id), error)) WriteErrorLog(error);
    } catch (const std::exception& e) {
      WriteErrorLog(std::string("The web logout failed: ") + e.what());
    }
  }
  WebAnswer answer = WebAnswer::Json(200, "{}");
  // Max-Age=0 with the same attributes makes the browser drop the cookie.
  answer.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) +
                                                "=; Path=/; Secure; HttpOnly; SameSite=Strict; "
                                                "Max-Age=0");
  return answer;
}

}  // namespace vistrelon::web
