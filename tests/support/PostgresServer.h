// A real PostgreSQL 15 server for a test: its own cluster in a temporary folder, listening on
// a free loopback port and on a socket in that folder. PostgreSQL refuses to run as root, so a
// test run as root runs the server as the user `nobody`.
#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// True when Debian's PostgreSQL 15 server programs are installed (and, for a test run as root,
// setpriv to run them as another user).
bool HavePostgres();

class PostgresServer {
 public:
  enum class Login {
    trust,     // any connection over TCP is let in without a password
    password,  // connections over TCP must give the role's password (SCRAM)
  };

  // Started and ready to take connections; throws std::runtime_error with the server's log when
  // it does not start. The database kDatabase belongs to the role kRole, which has the password
  // when the login asks for one.
  // alsoListenOn: another address of this machine the server listens on, for connections from
  // the networks it is on (a test's network namespace).
  explicit PostgresServer(Login login = Login::trust, const std::string& password = "",
                          const std::string& alsoListenOn = "");
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  static constexpr const char* kRole = "vistrelon";
  static constexpr const char* kDatabase = "vistrelon";

  int Port() const { return port_.Port(); }
  // postgresql://vistrelon@127.0.0.1:PORT/vistrelon, then "?" and the query when one is given.
  std::string Url(const std::string& query = "") const;
  // The same with another host (an address the server also listens on).
  std::string UrlOn(const std::string& host) const;
  // A new empty database of kRole's; its URL.
  std::string NewDatabase();
  // Runs SQL as the server's superuser on a database; throws with psql's output on failure.
  void RunAsSuperuser(const std::string& sql, const std::string& database = "postgres") const;

  // One trust-login server for the whole test program, started on first use.
  static PostgresServer& Shared();

 private:
  // A server program as the user that runs the server, in the server's folder.
  std::vector<std::string> AsServerUser(const std::vector<std::string>& command) const;
  void Stop();

  TempDir folder_;
  ReservedPort port_;
  std::string dataFolder_;
  bool started_ = false;
  int databases_ = 0;
};

}  // namespace testsupport
