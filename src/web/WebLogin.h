// Who a request comes from: the login that makes a session, the session cookie or an API token
// that names a user, and the logout. Runs on the web layer's worker thread with a database
// connection of its own, never on the server's thread or the recorder's.
#pragma once

#include <memory>
#include <string>

#include "web/LoginThrottle.h"
#include "web/WebAnswer.h"
#include "web/WebRequest.h"

namespace vistrelon {
class AdsConnection;
}

namespace vistrelon::web {

// The cookie's name: "__Host-" makes browsers keep it only when set over HTTPS for the whole
// site, with no Domain.
inline constexpr const char* kSessionCookie = "__Host-vistrelon";

class WebLogin {
 public:
  // The database: the data folder's file, or the PostgreSQL URL when one is given.
  WebLogin(std::string dataFolder, std::string databaseUrl);
  ~WebLogin();
  WebLogin(const WebLogin&) = delete;
  WebLogin& operator=(const WebLogin&) = delete;

  // The user's name when the request carries a live session or a valid token; empty otherwise.
  std::string Identify(const WebRequest& request);
  // POST /api/login with "user" and "password" in a form body.
  WebAnswer LogIn(const WebRequest& request);
  // POST /api/logout: ends the request's session.
  WebAnswer LogOut(const WebRequest& request);

  // Whether the database has a user at all (the server listens only then). False with the
  // reason when the database cannot be read.
  bool HasUsers(bool& any, std::string& errorText);

 private:
  // The connection's name, opened on first use on the calling thread.
  std::string Connection();

  std::string dataFolder_;
  std::string databaseUrl_;
  std::unique_ptr<AdsConnection> connection_;
  LoginThrottle throttle_;
  // Checked when the name is unknown, so that a wrong name takes as long as a wrong password.
  std::string decoyHash_;
};

}  // namespace vistrelon::web
