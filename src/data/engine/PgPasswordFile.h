// The password file of PostgreSQL connections. A server's password is never kept in the
// settings or put on a command line: libpq reads it from its own password file, which must be
// private to its owner.
#pragma once

#include <string>

namespace vistrelon {

// The file libpq reads passwords from: `passfile` when a connection names one, else
// $PGPASSFILE when set and not empty, else ~/.pgpass.
std::string PgPasswordFileName(const std::string& passfile = "");

// Empty when the password file may be used: missing (a login without a password) or a plain
// file that only its owner may read or write. Otherwise why it is refused. libpq itself only
// warns about a file others may read and goes on without it; a password that others can read
// is refused here instead.
std::string PasswordFileProblem(const std::string& passfile = "");

}  // namespace vistrelon
