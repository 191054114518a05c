// One connection to a PostgreSQL server through libpq, opened from a postgresql:// URL. The
// password never comes from the URL: libpq reads it from its password file, which is checked
// before connecting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;

namespace vistrelon {

// The rows of a statement's answer as text, in the server's order; NULL reads as "".
struct PgRows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::int64_t changed = 0;  // rows a writing statement changed
};

class PgConnection {
 public:
  PgConnection();
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Connects to postgresql://[user@]host[:port]/dbname[?param=value...] (or postgres://). A
  // URL with a password is refused before anything else: the password belongs in the password
  // file (see PgPasswordFile.h), which must be private to its owner. TCP keepalives and a 10 s
  // connect timeout apply unless the URL sets its own. An open connection is closed first.
  bool Open(const std::string& url, std::string& errorText);
  bool IsOpen() const;
  // Whether a transaction is open (begun and not yet ended), failed or not.
  bool InTransaction() const;
  void Close();
  // A connection parameter as the open connection uses it ("keepalives_idle", "port", ...);
  // empty when it is not set or nothing is open. Never the password.
  std::string Setting(const std::string& keyword) const;

  // Runs one statement with its values as text parameters $1, $2, ... (never put into the
  // statement's text) and gives the rows it returns (none for a statement without rows). A
  // connection found broken is closed, so that IsOpen says so and the owner can open it again.
  bool Exec(const std::string& sql, const std::vector<std::string>& params, PgRows& result,
            std::string& errorText);

  // True when the URL holds a password, in its user part or as a `password` parameter.
  static bool UrlCarriesPassword(const std::string& url);

 private:
  struct Finish {
    void operator()(pg_conn* conn) const;
  };
  std::unique_ptr<pg_conn, Finish> conn_;
};

}  // namespace vistrelon
