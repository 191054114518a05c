/*
 * Validates the web server's users and stores them in CA_USER, one bound statement per operation
 * on the named connection. Each operation is wrapped by Guarded, so a thrown message becomes the
 * false result. Names are checked by ValidUserName and roles by ValidRole before any insert.
 * Password hashes must start with the argon2id prefix, and token hashes must be 64 lower-case hex
 * digits. SetWebUserPassword and DeleteWebUser also delete the user's CA_WEB_SESSION rows inside
 * InTransaction, so the user change and the session deletion commit or roll back together. Token
 * lookups confirm the stored hash with SameSecretHash.
 */
#include "data/users/WebUsers.h"

#include <stdexcept>

#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"
#include "data/users/SecretToken.h"
#include "services/TextEncoding.h"

namespace vistrelon {

// The CHECKs repeat in the database what AddWebUser tests first: a name of length 1 to 64 and one
// of the two roles. The token index is partial, so any number of users may hold the empty
// TokenHash, but no two users can share a non-empty one.
const TableShape& WebUserTable() {
  static const TableShape table{
      "CA_USER",
      {
          // NOCASE here, CITEXT on PostgreSQL: "Ann" and "ann" are one user.
          {"UserName", "VARCHAR(64) COLLATE NOCASE NOT NULL", "''"},
          {"PasswordHash", "VARCHAR(128) NOT NULL", "''"},
          {"Role", "VARCHAR(16) NOT NULL DEFAULT 'viewer'", "''"},
          // A hex digest compares with case: it is matched exactly.
          {"TokenHash", "VARCHAR(64) NOT NULL DEFAULT ''", "''"},
          {"CreatedMs", "INTEGER NOT NULL DEFAULT 0", "0"},
          {"LastLoginMs", "INTEGER NOT NULL DEFAULT 0", "0"},
      },
      {
          // Finds the user of an API token; users without one share the empty text.
          "CREATE UNIQUE INDEX IF NOT EXISTS IDX_USER_TOKEN ON \"CA_USER\" (TokenHash) WHERE "
          "TokenHash <> ''",
      },
      "PRIMARY KEY (UserName), CHECK (length(UserName) BETWEEN 1 AND 64), "
      "CHECK (Role IN ('admin', 'viewer'))"};
  return table;
}

namespace {

// The full column list shared by FindWebUser and FindWebUserByToken. RowOf reads these same names
// back, so the two must change together.
constexpr const char* kColumns = "UserName, PasswordHash, Role, TokenHash, CreatedMs, LastLoginMs";

std::string Num(std::int64_t n) {
  return std::to_string(n);
}

// Builds a whole row from the current record of a query that selected every column in kColumns.
WebUserRow RowOf(const AdsQuery& q) {
  WebUserRow row;
  row.UserName = q.FieldByName("UserName");
  row.PasswordHash = q.FieldByName("PasswordHash");
  row.Role = q.FieldByName("Role");
  row.TokenHash = q.FieldByName("TokenHash");
  row.CreatedMs = IntField(q, "CreatedMs");
  row.LastLoginMs = IntField(q, "LastLoginMs");
  return row;
}

// Covers the space and the listed Unicode space characters, including U+FEFF. ValidUserName
// applies it only to the first and last character, so blanks inside a name are allowed.
bool Blank(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The C0 controls below 0x20 plus DEL and the C1 range, 0x7F to 0x9F; a tab or newline anywhere in
// a name is refused by this test.
bool Control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// What is stored must be a hash: a password handed over by mistake is refused, never kept.
void CheckPasswordHash(const std::string& hash) {
  // rfind at position 0 tests only the prefix. Any string starting with $argon2id$ passes whatever
  // follows, while a plain password or a hash from another algorithm throws.
  if (hash.rfind("$argon2id$", 0) != 0)
    throw std::runtime_error("the password must be given as its argon2id hash");
}

// Accepts exactly the form SecretTokenHash gives: 64 characters, digits and a to f only. An
// upper-case digest is refused, so nothing is stored that the exact-case match would later miss.
bool HexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The ROLLBACK goes through ADS_ExecQuery and its result is dropped, so a failure here cannot
// replace the exception InTransaction rethrows.
void Rollback(const std::string& connection) {
  std::int64_t rows = 0;
  std::string ignored;
  ADS_ExecQuery(connection, "ROLLBACK", {}, rows, ignored);
}

template <typename Body>
void InTransaction(const std::string& connection, Body body) {
  // BEGIN IMMEDIATE takes the write lock at once, before body runs its first statement.
  RunBoundOn(connection, "BEGIN IMMEDIATE");
  // Any exception from body or from COMMIT rolls the transaction back and is rethrown, so Guarded
  // still reports it. If BEGIN itself throws, no rollback is attempted.
  try {
    body();
    RunBoundOn(connection, "COMMIT");
  } catch (...) {
    Rollback(connection);
    throw;
  }
}

}  // namespace

// Decodes one UTF-8 sequence at a time, so the limit counts characters: 64 two-byte letters (128
// bytes) pass and 65 do not. The checks run in order: empty, encoding and control characters,
// length, then blanks at the ends.
bool ValidUserName(const std::string& name, std::string& why) {
  why.clear();
  if (name.empty()) {
    why = "a user name cannot be empty";
    return false;
  }
  std::vector<char32_t> characters;
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t c = 0;
    const std::size_t n = Utf8SequenceLength(name, pos, c);
    // The code treats a length of 0 as bytes that are not valid UTF-8; any other length is
    // consumed and c is kept.
    if (n == 0) {
      why = "a user name must be UTF-8 text";
      return false;
    }
    if (Control(c)) {
      why = "a user name cannot hold control characters";
      return false;
    }
    characters.push_back(c);
    pos += n;
  }
  if (characters.size() > kMaxUserNameCharacters) {
    why = "a user name has at most " + std::to_string(kMaxUserNameCharacters) + " characters";
    return false;
  }
  // characters cannot be empty here, because an empty name returned at the start and every decoded
  // sequence adds one entry.
  if (Blank(characters.front()) || Blank(characters.back())) {
    why = "a user name cannot begin or end with a blank";
    return false;
  }
  return true;
}

// The match is exact and case-sensitive: "Admin" is not a role.
bool ValidRole(const std::string& role) {
  return role == kRoleAdmin || role == kRoleViewer;
}

bool AddWebUser(const std::string& connection, const WebUserRow& user, bool& nameTaken,
                std::string& errorText) {
  nameTaken = false;
  return Guarded("AddWebUser", errorText, [&] {
    std::string why;
    if (!ValidUserName(user.UserName, why)) throw std::runtime_error(why);
    if (!ValidRole(user.Role))
      throw std::runtime_error("the role \"" + user.Role + "\" is neither admin nor viewer");
    // All checks run before the statement, so a refused name, role or hash never reaches the
    // database.
    CheckPasswordHash(user.PasswordHash);
    // The key compares without case, so "Ann" meets "ann" here, also when two add at once.
    const auto added = RunBoundOn(
        connection,
        "INSERT INTO \"CA_USER\" (UserName, PasswordHash, Role, TokenHash, CreatedMs, "
        "LastLoginMs) VALUES (?, ?, ?, '', CAST(? AS INTEGER), 0) ON CONFLICT DO NOTHING",
        {user.UserName, user.PasswordHash, user.Role, Num(user.CreatedMs)});
    // ON CONFLICT DO NOTHING turns a duplicate name into 0 inserted rows instead of an engine
    // error. That is how nameTaken is told apart from other failures; the thrown message still
    // makes the result false.
    if (added == 0) {
      nameTaken = true;
      throw std::runtime_error("a user named \"" + user.UserName + "\" exists already");
    }
  });
}

bool SelectWebUsers(const std::string& connection, std::vector<WebUserRow>& users,
                    std::string& errorText) {
  users.clear();
  return Guarded("SelectWebUsers", errorText, [&] {
    // No hash columns are selected, so every returned row leaves PasswordHash and TokenHash empty.
    // ORDER BY UserName follows the column's NOCASE collation.
    auto q = SelectBoundOn(connection,
                           "SELECT UserName, Role, CreatedMs, LastLoginMs FROM \"CA_USER\" "
                           "ORDER BY UserName");
    for (q->First(); !q->Eof(); q->Next()) {
      WebUserRow row;
      row.UserName = q->FieldByName("UserName");
      row.Role = q->FieldByName("Role");
      row.CreatedMs = IntField(*q, "CreatedMs");
      row.LastLoginMs = IntField(*q, "LastLoginMs");
      users.push_back(std::move(row));
    }
  });
}

bool FindWebUser(const std::string& connection, const std::string& name, bool& found,
                 WebUserRow& user, std::string& errorText) {
  found = false;
  return Guarded("FindWebUser", errorText, [&] {
    // UserName = ? compares under the column's NOCASE collation, so "ann" finds "Ann" and user
    // receives the stored spelling.
    auto q = SelectBoundOn(
        connection, std::string("SELECT ") + kColumns + " FROM \"CA_USER\" WHERE UserName = ?",
        {name});
    // No row: the call succeeds with found false and user left as it was.
    if (q->RecordCount() == 0) return;
    q->First();
    user = RowOf(*q);
    found = true;
  });
}

bool SetWebUserPassword(const std::string& connection, const std::string& name,
                        const std::string& passwordHash, bool& found, std::string& errorText) {
  found = false;
  return Guarded("SetWebUserPassword", errorText, [&] {
    // The hash is checked before the transaction begins, so a refused hash never takes the write
    // lock.
    CheckPasswordHash(passwordHash);
    InTransaction(connection, [&] {
      // found comes from the UPDATE alone; the session delete after it runs in the same
      // transaction either way.
      found = RunBoundOn(connection, "UPDATE \"CA_USER\" SET PasswordHash = ? WHERE UserName = ?",
                         {passwordHash, name}) > 0;
      // Whoever logged in with the old password is out.
      RunBoundOn(connection, "DELETE FROM \"CA_WEB_SESSION\" WHERE UserName = ?", {name});
    });
  });
}

bool DeleteWebUser(const std::string& connection, const std::string& name, bool& found,
                   std::string& errorText) {
  found = false;
  return Guarded("DeleteWebUser", errorText, [&] {
    InTransaction(connection, [&] {
      // The sessions are deleted first, in the same transaction as the user row, so a failure in
      // either statement leaves both tables as they were.
      RunBoundOn(connection, "DELETE FROM \"CA_WEB_SESSION\" WHERE UserName = ?", {name});
      found = RunBoundOn(connection, "DELETE FROM \"CA_USER\" WHERE UserName = ?", {name}) > 0;
    });
  });
}

bool SetWebUserToken(const std::string& connection, const std::string& name,
                     const std::string& tokenHash, bool& found, std::string& errorText) {
  found = false;
  return Guarded("SetWebUserToken", errorText, [&] {
    // An empty hash skips the format check and clears the token; the partial unique index allows
    // any number of empty values.
    if (!tokenHash.empty() && !HexDigest(tokenHash))
      throw std::runtime_error("the token must be given as its SHA-256 in hex");
    found = RunBoundOn(connection, "UPDATE \"CA_USER\" SET TokenHash = ? WHERE UserName = ?",
                       {tokenHash, name}) > 0;
  });
}

bool FindWebUserByToken(const std::string& connection, const std::string& tokenHash, bool& found,
                        WebUserRow& user, std::string& errorText) {
  found = false;
  return Guarded("FindWebUserByToken", errorText, [&] {
    // The empty text is the TokenHash of every user without a token, so the function returns
    // before the query rather than matching one of those users.
    if (tokenHash.empty()) return;
    auto q = SelectBoundOn(
        connection, std::string("SELECT ") + kColumns + " FROM \"CA_USER\" WHERE TokenHash = ?",
        {tokenHash});
    if (q->RecordCount() == 0) return;
    q->First();
    WebUserRow row = RowOf(*q);
    // The index found the row; the hash of a 256-bit secret is confirmed in constant time all
    // the same.
    if (!SameSecretHash(row.TokenHash, tokenHash)) return;
    user = std::move(row);
    found = true;
  });
}

bool RecordWebUserLogin(const std::string& connection, const std::string& name,
                        std::int64_t loginMs, bool& found, std::string& errorText) {
  found = false;
  return Guarded("RecordWebUserLogin", errorText, [&] {
    // found is false when no user has that name; the call still succeeds.
    found = RunBoundOn(connection,
                       "UPDATE \"CA_USER\" SET LastLoginMs = CAST(? AS INTEGER) WHERE UserName = ?",
                       {Num(loginMs), name}) > 0;
  });
}

}  // namespace vistrelon
