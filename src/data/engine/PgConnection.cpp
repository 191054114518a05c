/*
 * Opens and drives one libpq connection. Open checks the URL (scheme, no password anywhere, a
 * private password file), adds keepalive and timeout defaults the URL leaves out, and connects.
 * Exec runs one parameterized statement and copies the whole answer into PgRows as text. conn_ is
 * the only state: Exec needs it set, and drops it when libpq reports the connection bad, so IsOpen
 * turns false. Both report failure as text prefixed "PgConnection exception: " and never let an
 * exception out.
 */
#include "data/engine/PgConnection.h"

#include <libpq-fe.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "data/engine/PgPasswordFile.h"
#include "net/Url.h"

namespace vistrelon {

namespace {
const char* const kErrorPrefix = "PgConnection exception: ";

// What a dead server or a cut cable costs at most before the connection notices, and how long
// a server that does not answer is waited for; a URL may set its own values.
const std::pair<const char*, const char*> kDefaultOptions[] = {
    {"keepalives", "1"},       {"keepalives_idle", "5"},  {"keepalives_interval", "2"},
    {"keepalives_count", "3"}, {"connect_timeout", "10"},
};

// The two scheme prefixes are matched with case; rfind from position 0 tests only the start.
bool HasScheme(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// libpq's messages end with a newline and may run over several lines: one line of text.
std::string OneLine(const char* message) {
  // Each run of whitespace, newlines included, becomes one space, and leading and trailing runs
  // vanish: "FATAL:  no\n  role\n" gives "FATAL: no role". Null or all-space input gives a fixed
  // text, so an error message is never empty.
  std::string out;
  bool space = false;
  for (const char* p = message ? message : ""; *p; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += *p;
  }
  return out.empty() ? std::string("no message from libpq") : out;
}

// Deleters that let unique_ptr free libpq's option arrays and results on every way out, throws
// included.
struct ConninfoFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
struct ResultClear {
  void operator()(PGresult* result) const { PQclear(result); }
};

const char* const kPasswordInUrl =
    "the URL carries a password; the password belongs in the password file (PGPASSFILE or "
    "~/.pgpass, mode 0600), not in the URL";
}  // namespace

void PgConnection::Finish::operator()(pg_conn* conn) const {
  PQfinish(conn);
}

PgConnection::PgConnection() = default;
PgConnection::~PgConnection() = default;

// A connection object that libpq marks bad counts as not open.
bool PgConnection::IsOpen() const {
  return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

bool PgConnection::InTransaction() const {
  if (!conn_) return false;
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  // PQTRANS_INERROR counts, because a failed transaction still has to be ended; active, idle and
  // unknown states give false.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

void PgConnection::Close() {
  conn_.reset();
}

std::string PgConnection::Setting(const std::string& keyword) const {
  // The password keyword is refused before libpq is asked, so this never returns it.
  if (!conn_ || keyword == "password") return "";
  std::unique_ptr<PQconninfoOption, ConninfoFree> options(PQconninfo(conn_.get()));
  if (!options) return "";
  // PQconninfo's array ends with an entry whose keyword is null.
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
    if (keyword == option->keyword) return option->val ? option->val : "";
  return "";
}

// First checks the authority (from "://" up to the first '/' or '?') for a colon before its last
// '@': "user:pw@host" is true, while "user@host:5432" is false because its colon follows the '@'.
// Then every '&'-separated parameter name is percent-decoded and compared to "password", so
// "pass%77ord=x" is caught too.
bool PgConnection::UrlCarriesPassword(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return false;
  const std::size_t start = schemeEnd + 3;
  const std::size_t authorityEnd = url.find_first_of("/?", start);
  const std::string authority = url.substr(
      start, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - start);
  const auto at = authority.rfind('@');
  if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos)
    return true;
  const auto query = url.find('?', start);
  if (query == std::string::npos) return false;
  std::size_t pos = query + 1;
  // The test pos <= size still reads an empty parameter after a final '&'; the loop ends once pos
  // passes the end.
  while (pos <= url.size()) {
    std::size_t end = url.find('&', pos);
    if (end == std::string::npos) end = url.size();
    const std::string pair = url.substr(pos, end - pos);
    if (PercentDecode(pair.substr(0, pair.find('='))) == "password") return true;
    pos = end + 1;
  }
  return false;
}

bool PgConnection::Open(const std::string& url, std::string& errorText) {
  try {
    // Closing first means a failed Open leaves nothing open, not even the previous connection.
    Close();
    if (!HasScheme(url)) throw std::runtime_error("the database URL must begin with postgresql://");
    if (UrlCarriesPassword(url)) throw std::runtime_error(kPasswordInUrl);

    char* parseError = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoFree> parsed(
        PQconninfoParse(url.c_str(), &parseError));
    // OneLine copes with a null parseError, and the message is copied before the buffer is freed.
    if (!parsed) {
      const std::string message = OneLine(parseError);
      PQfreemem(parseError);
      throw std::runtime_error("the database URL cannot be read: " + message);
    }

    std::vector<std::string> keywords;
    std::vector<std::string> values;
    std::string passfile;
    // Only options holding a value are passed on; a password keyword found by libpq's own parse is
    // refused here as a second check.
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
      if (!option->val) continue;
      const std::string keyword = option->keyword;
      if (keyword == "password") throw std::runtime_error(kPasswordInUrl);
      if (keyword == "passfile") passfile = option->val;
      keywords.push_back(keyword);
      values.emplace_back(option->val);
    }
    // The password file (the URL's passfile, else PGPASSFILE, else ~/.pgpass) is checked before
    // any network contact.
    if (const std::string problem = PasswordFileProblem(passfile); !problem.empty())
      throw std::runtime_error(problem);
    // A default is added only when the URL lacks that keyword, so "?connect_timeout=30" keeps 30.
    for (const auto& [keyword, value] : kDefaultOptions) {
      bool given = false;
      for (const auto& k : keywords) given = given || k == keyword;
      if (given) continue;
      keywords.emplace_back(keyword);
      values.emplace_back(value);
    }

    // The pointer arrays point into keywords and values, which must stay unchanged until
    // PQconnectdbParams returns; both arrays end with nullptr, and the final 0 keeps dbname from
    // being expanded as a connection string.
    std::vector<const char*> keywordPointers;
    std::vector<const char*> valuePointers;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
      keywordPointers.push_back(keywords[i].c_str());
      valuePointers.push_back(values[i].c_str());
    }
    keywordPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
    std::unique_ptr<pg_conn, Finish> conn(
        PQconnectdbParams(keywordPointers.data(), valuePointers.data(), 0));
    if (!conn) throw std::runtime_error("libpq could not make a connection object");
    // On failure the local conn is freed by its deleter, and conn_ stays empty.
    if (PQstatus(conn.get()) != CONNECTION_OK)
      throw std::runtime_error(OneLine(PQerrorMessage(conn.get())));
    // The server's notices ("already exists, skipping") are not for the program's output.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    conn_ = std::move(conn);
    return true;
  } catch (const std::exception& e) {
    errorText = kErrorPrefix + std::string(e.what());
    return false;
  }
}

bool PgConnection::Exec(const std::string& sql, const std::vector<std::string>& params,
                        PgRows& result, std::string& errorText) {
  try {
    if (!conn_) throw std::runtime_error("the connection is not open");
    // PQexecParams takes the parameter count as an int.
    if (params.size() > static_cast<std::size_t>(INT_MAX))
      throw std::runtime_error("too many parameters");
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p.c_str());
    // Null types let the server infer each type; null lengths and formats send every value as
    // zero-terminated text; the final 0 asks for text results.
    std::unique_ptr<PGresult, ResultClear> answer(
        PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()), nullptr,
                     values.data(), nullptr, nullptr, 0));
    // A null answer, such as after a lost connection, is treated as a fatal error.
    const ExecStatusType status = answer ? PQresultStatus(answer.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The server's own sentence (and its detail) without the severity before it.
      const char* primary =
          answer ? PQresultErrorField(answer.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
      const char* detail =
          answer ? PQresultErrorField(answer.get(), PG_DIAG_MESSAGE_DETAIL) : nullptr;
      // Prefers the server's primary sentence with its detail in parentheses; without one it falls
      // back to libpq's whole result message, or to the connection's message when there is no
      // answer.
      const std::string message =
          primary
              ? OneLine(primary) + (detail ? " (" + OneLine(detail) + ")" : std::string())
              : OneLine(answer ? PQresultErrorMessage(answer.get()) : PQerrorMessage(conn_.get()));
      // Dropping a bad connection here lets the owner see IsOpen as false and open it again.
      if (PQstatus(conn_.get()) == CONNECTION_BAD) conn_.reset();
      throw std::runtime_error(message);
    }

    PgRows rows;
    const int columns = PQnfields(answer.get());
    for (int c = 0; c < columns; ++c) rows.columns.emplace_back(PQfname(answer.get(), c));
    const int count = PQntuples(answer.get());
    rows.rows.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
      std::vector<std::string> row;
      row.reserve(static_cast<std::size_t>(columns));
      // NULL and an empty value both become ""; copying by length keeps a value's zero bytes
      // instead of stopping at the first one.
      for (int c = 0; c < columns; ++c)
        row.emplace_back(
            PQgetisnull(answer.get(), r, c)
                ? ""
                : std::string(PQgetvalue(answer.get(), r, c),
                              static_cast<std::size_t>(PQgetlength(answer.get(), r, c))));
      rows.rows.push_back(std::move(row));
    }
    // PQcmdTuples gives "" for commands without a count, such as CREATE, and changed is then 0.
    const char* changed = PQcmdTuples(answer.get());
    rows.changed = changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
    // result is replaced only on success; a failure leaves the caller's rows as they were.
    result = std::move(rows);
    return true;
  } catch (const std::exception& e) {
    errorText = kErrorPrefix + std::string(e.what());
    return false;
  }
}

}  // namespace vistrelon
