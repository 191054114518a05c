/*
 * Implements AdsQuery over two back ends: the embedded SQLite engine through its C API, and
 * PostgreSQL through PgConnection. Each statement finds its connection by looking up DatabaseName
 * among the registered connections. Open runs a reading statement to the end and copies every row
 * into memory as text. After that, First, Next, Prior, Last, Locate and field reads only move an
 * index over those rows and never touch the database again. ExecSQL runs any other statement and
 * returns the number of changed rows, and on both back ends a text holding more than one statement
 * is refused.
 */
#include "data/engine/AdsQuery.h"

#include <sqlite3.h>

#include <cctype>
#include <memory>
#include <stdexcept>

#include "data/engine/AdsConnection.h"
#include "data/engine/PgConnection.h"
#include "data/engine/PgDialect.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Finalizes through unique_ptr, so every throw in Prepare and Open still frees the compiled
// statement.
struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { ::sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Reads the connection's latest error, so it must be called right after the failing call.
[[noreturn]] void ThrowEngine(sqlite3* db) {
  throw std::runtime_error(::sqlite3_errmsg(db));
}

AdsConnection& ConnectionNamed(const std::string& name) {
  AdsConnection* c = AdsConnection::Find(name);
  if (!c) throw std::runtime_error("The connection " + name + " does not exist.");
  return *c;
}

// Compiles exactly one statement: text after it other than blanks and ";" is refused, so no
// statement text can carry a second one. The parameters are bound in order.
Statement Prepare(sqlite3* db, const std::string& sqlIn, const std::vector<std::string>& params) {
  // "SELECT TOP n" is rewritten to LIMIT before compiling, since SQLite has no TOP.
  const std::string sql = RewriteTopClause(sqlIn);
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (::sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
    ThrowEngine(db);
  Statement stmt(raw);
  if (!stmt) throw std::runtime_error("The SQL text holds no statement.");
  // tail points past the first statement. Only blanks and ";" may follow, so "DELETE FROM t; DROP
  // TABLE t" is refused.
  for (const char* p = tail; p && p < sql.data() + sql.size(); ++p)
    if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
      throw std::runtime_error("The SQL text holds more than one statement.");
  // Values must match placeholders exactly: "SELECT ?" with no values throws "takes 1 values, not
  // 0".
  if (static_cast<int>(params.size()) != ::sqlite3_bind_parameter_count(stmt.get()))
    throw std::runtime_error("The statement takes " +
                             std::to_string(::sqlite3_bind_parameter_count(stmt.get())) +
                             " values, not " + std::to_string(params.size()) + ".");
  // SQLITE_TRANSIENT makes SQLite copy each text, and placeholders count from 1, hence i + 1.
  for (std::size_t i = 0; i < params.size(); ++i)
    if (::sqlite3_bind_text64(stmt.get(), static_cast<int>(i + 1), params[i].data(),
                              params[i].size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
      ThrowEngine(db);
  return stmt;
}

// Both NULL and empty text read as "", so callers cannot tell them apart. The length comes from
// column_bytes, so embedded NULs are kept.
std::string ColumnText(sqlite3_stmt* s, int i) {
  if (::sqlite3_column_type(s, i) == SQLITE_NULL) return {};
  const auto* text = reinterpret_cast<const char*>(::sqlite3_column_text(s, i));
  return text ? std::string(text, static_cast<std::size_t>(::sqlite3_column_bytes(s, i)))
              : std::string();
}

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The word must be followed by a blank or the end of the text: "SELECTX" and "SELECT(" do not
// match.
bool WordAt(const std::string& s, std::size_t pos, const char* word) {
  const std::size_t n = std::char_traits<char>::length(word);
  return pos + n <= s.size() && SameText(s.substr(pos, n), word) &&
         (pos + n == s.size() || IsBlank(s[pos + n]));
}

}  // namespace

// "SELECT TOP 5 a FROM t;" gives count "5" and rest " a FROM t;". The trailing ";" is held back,
// giving "SELECT a FROM t LIMIT 5;". Any other form is returned unchanged.
std::string RewriteTopClause(const std::string& sql) {
  std::size_t p = 0;
  while (p < sql.size() && IsBlank(sql[p])) ++p;
  if (!WordAt(sql, p, "SELECT")) return sql;
  std::size_t q = p + 6;
  while (q < sql.size() && IsBlank(sql[q])) ++q;
  if (!WordAt(sql, q, "TOP")) return sql;
  std::size_t d = q + 3;
  while (d < sql.size() && IsBlank(sql[d])) ++d;
  const std::size_t digits = d;
  while (d < sql.size() && std::isdigit(static_cast<unsigned char>(sql[d]))) ++d;
  // No digits, or digits not followed by a blank, as in "TOP (5)" or "TOP 5a", leave the text
  // unchanged.
  if (d == digits || d >= sql.size() || !IsBlank(sql[d])) return sql;
  const std::string count = sql.substr(digits, d - digits);
  std::string rest = sql.substr(d);
  // The limit goes after the last clause, before a closing ";".
  std::size_t end = rest.size();
  while (end > 0 && (IsBlank(rest[end - 1]) || rest[end - 1] == ';')) --end;
  return sql.substr(0, p + 6) + rest.substr(0, end) + " LIMIT " + count + rest.substr(end);
}

// Pairs are appended; a table given twice keeps both entries.
void AdsQuery::SetTablePassword(const std::string& table, const std::string& password) {
  passwords_.emplace_back(table, password);
}

namespace {

// The engine tells a reading statement itself; for PostgreSQL its first word does.
bool ReadsOnly(const std::string& sql) {
  // Skips blanks and opening brackets, so "(SELECT 1)" counts as reading. Appending " " lets a
  // text ending right after the word still match.
  std::size_t p = 0;
  while (p < sql.size() && (IsBlank(sql[p]) || sql[p] == '(')) ++p;
  return WordAt(sql + " ", p, "SELECT") || WordAt(sql + " ", p, "VALUES");
}

// Returns every row the statement gives and its changed-row count in one PgRows.
PgRows RunOnPostgres(AdsConnection& connection, const std::string& sql,
                     const std::vector<std::string>& params) {
  // As on the embedded engine, no statement text carries a second one.
  if (HoldsSeveralStatements(sql))
    throw std::runtime_error("The SQL text holds more than one statement.");
  PgConnection& pg = connection.Postgres();
  PgRows rows;
  std::string error;
  // On the embedded engine a failed statement leaves the statements before it in the open
  // transaction; PostgreSQL would undo them all. A savepoint before each keeps that behaviour.
  const bool inTransaction = pg.InTransaction();
  // Outside a transaction no savepoint is set, and a failed statement simply fails.
  if (inTransaction && !pg.Exec("SAVEPOINT statement", {}, rows, error))
    throw std::runtime_error(error);
  if (!pg.Exec(PgStatement(sql), params, rows, error)) {
    if (inTransaction && pg.IsOpen()) {
      PgRows ignored;
      std::string again;
      // A failure of the rollback itself is ignored, so the statement's own error is the one
      // thrown.
      pg.Exec("ROLLBACK TO SAVEPOINT statement", {}, ignored, again);
    }
    // The operations above say their own names; the engine's message is what they carry.
    const std::string prefix = "PgConnection exception: ";
    if (error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    throw std::runtime_error(error);
  }
  // Released at once, so that a long transaction does not pile them up.
  PgRows ignored;
  // Released only while a transaction is still open; a statement that ended the transaction has no
  // savepoint left.
  if (inTransaction && pg.InTransaction() &&
      !pg.Exec("RELEASE SAVEPOINT statement", {}, ignored, error))
    throw std::runtime_error(error);
  return rows;
}

}  // namespace

// Close comes first, so a failed Open leaves the set inactive and empty instead of showing the old
// rows.
void AdsQuery::Open() {
  Close();
  AdsConnection& connection = ConnectionNamed(DatabaseName);
  if (connection.IsPostgres()) {
    if (!ReadsOnly(sql_))
      throw std::runtime_error("Only a reading statement can be opened as a result set.");
    PgRows answer = RunOnPostgres(connection, sql_, params_);
    fields_.clear();
    // Field names come from SpelledColumnName with the statement text, not straight from the
    // PostgreSQL column names.
    for (const auto& name : answer.columns) fields_.push_back(SpelledColumnName(name, sql_));
    visible_.assign(fields_.size(), true);
    rows_ = std::move(answer.rows);
    active_ = true;
    First();
    return;
  }
  sqlite3* db = connection.Handle();
  Statement stmt = Prepare(db, sql_, params_);
  // Checked before the first step, so a writing statement passed to Open never runs.
  if (!::sqlite3_stmt_readonly(stmt.get()))
    throw std::runtime_error("Only a reading statement can be opened as a result set.");
  const int columns = ::sqlite3_column_count(stmt.get());
  std::vector<std::string> fields;
  for (int i = 0; i < columns; ++i) {
    const char* name = ::sqlite3_column_name(stmt.get(), i);
    fields.emplace_back(name ? name : "");
  }
  std::vector<std::vector<std::string>> rows;
  // Steps to SQLITE_DONE and keeps every row; any other code throws and discards the rows read so
  // far.
  for (;;) {
    const int rc = ::sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) ThrowEngine(db);
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) row.push_back(ColumnText(stmt.get(), i));
    rows.push_back(std::move(row));
  }
  fields_ = std::move(fields);
  visible_.assign(fields_.size(), true);
  rows_ = std::move(rows);
  active_ = true;
  First();
}

// The count is the difference in the connection's running change total, so a SELECT returns 0.
// Rows it yields are stepped past and dropped.
std::int64_t AdsQuery::ExecSQL() {
  AdsConnection& connection = ConnectionNamed(DatabaseName);
  if (connection.IsPostgres()) return RunOnPostgres(connection, sql_, params_).changed;
  sqlite3* db = connection.Handle();
  Statement stmt = Prepare(db, sql_, params_);
  const sqlite3_int64 before = ::sqlite3_total_changes64(db);
  for (;;) {
    const int rc = ::sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) ThrowEngine(db);
  }
  return ::sqlite3_total_changes64(db) - before;
}

void AdsQuery::Close() {
  active_ = false;
  fields_.clear();
  visible_.clear();
  rows_.clear();
  current_ = 0;
  eof_ = bof_ = true;
}

// bof is set whenever the position is on the first row; eof is true only for an empty set.
void AdsQuery::First() {
  current_ = 0;
  bof_ = true;
  eof_ = rows_.empty();
}

// On an empty set the position is 0 and both flags are true.
void AdsQuery::Last() {
  current_ = rows_.empty() ? 0 : rows_.size() - 1;
  eof_ = true;
  bof_ = rows_.empty();
}

// At the last row only eof is set and the position stays, so FieldByName still reads that row.
void AdsQuery::Next() {
  if (rows_.empty() || current_ + 1 >= rows_.size()) {
    eof_ = true;
    return;
  }
  ++current_;
  bof_ = false;
  eof_ = false;
}

// At the first row only bof is set and the position stays.
void AdsQuery::Prior() {
  if (rows_.empty() || current_ == 0) {
    bof_ = true;
    return;
  }
  --current_;
  bof_ = false;
  eof_ = false;
}

// Compares without case, and returns the first match when two columns share a name; -1 when none
// does.
int AdsQuery::FindField(const std::string& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i], name)) return static_cast<int>(i);
  return -1;
}

// An unknown field is reported before a missing record.
std::string AdsQuery::FieldByName(const std::string& name) const {
  const int i = FindField(name);
  if (i < 0) throw std::runtime_error("Field '" + name + "' not found");
  if (!active_ || rows_.empty()) throw std::runtime_error("No current record");
  return rows_[current_][static_cast<std::size_t>(i)];
}

// On a match eof is cleared and bof is set only for row 0. Without a match the position and flags
// are unchanged.
bool AdsQuery::Locate(const std::string& fieldName, const std::string& value,
                      bool caseInsensitive) {
  const int i = FindField(fieldName);
  if (i < 0) throw std::runtime_error("Field '" + fieldName + "' not found");
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const std::string& v = rows_[r][static_cast<std::size_t>(i)];
    if (caseInsensitive ? SameText(v, value) : v == value) {
      current_ = r;
      bof_ = r == 0;
      eof_ = false;
      return true;
    }
  }
  return false;
}

}  // namespace vistrelon
