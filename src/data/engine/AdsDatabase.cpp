/*
 * Wraps the connection and query classes in functions that report failure as a false result plus
 * an error text instead of an exception. ADSInitializeAt creates the single shared connection,
 * held in a function-local static. ADS_Connect and ADS_ConnectUrl make private connections with
 * fresh names. A statement reaches its connection only by that name, through
 * AdsQuery::DatabaseName. Select and Exec build a new AdsQuery for each call, apply table
 * passwords and parameters, and run it, while ADS_CreateIndex opens its own private connection for
 * one transaction. ADS_FormatSQL builds statement text with quoted literals, and ADS_NewGUID draws
 * record keys from getrandom.
 */
#include "data/engine/AdsDatabase.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "services/BusyCursor.h"
#include "services/IniFile.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// A function-local static, so the shared slot exists on first call whatever the order of static
// initialisation. ADSInitializeAt fills it and ADSFinalize empties it.
std::unique_ptr<AdsConnection>& Shared() {
  static std::unique_ptr<AdsConnection> shared;
  return shared;
}

// Doubles each embedded double quote so a tag, table or column name cannot end the identifier
// early: a"b becomes "a""b".
std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Stands in for a literal's single quote inside ADS_FormatSQL until the final pass. It is kept
// apart from real quotes, which get doubled.
constexpr char kMarker = '\x01';

}  // namespace

// The earlier shared connection is finalized first. The new one takes the same name, and names
// must be unique, so a second call moves the shared connection rather than adding another.
bool ADSInitializeAt(const std::string& dataFolder, std::string& errorText,
                     const std::string& databaseUrl) {
  errorText.clear();
  try {
    ADSFinalize();
    std::string error;
    // The folder must exist before the connection can create its database file in it.
    if (!DirectoryCreate(dataFolder, error)) throw std::runtime_error(error);
    // With no URL, the folder's file is used with createDatabase true, so the first statement
    // creates a missing file. With a URL, the PostgreSQL constructor is used, read-write.
    Shared() =
        databaseUrl.empty()
            ? std::make_unique<AdsConnection>(kSharedConnectionName, dataFolder, false, true)
            : std::make_unique<AdsConnection>(kSharedConnectionName, dataFolder, databaseUrl);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ADSInitialize exception: ") + e.what();
    return false;
  }
}

void ADSFinalize() {
  ADS_Disconnect(Shared());
}

// An empty text when ADSInitializeAt has not succeeded or ADSFinalize has run.
std::string ADS_SharedDataFolder() {
  return Shared() ? Shared()->ConnectPath() : std::string();
}

bool ADS_SharedIsPostgres() {
  return Shared() && Shared()->IsPostgres();
}

// The connection's data folder is taken from the shared connection, so before ADSInitializeAt it
// gets an empty folder.
bool ADS_ConnectUrl(const std::string& databaseUrl, std::unique_ptr<AdsConnection>& connection,
                    std::string& errorText, bool readOnly) {
  errorText.clear();
  try {
    connection = std::make_unique<AdsConnection>(AdsConnection::NextPrivateName(),
                                                 ADS_SharedDataFolder(), databaseUrl, readOnly);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ADS_ConnectUrl exception: ") + e.what();
    return false;
  }
}

// The connection is only constructed here; the database opens on its first statement, so a bad
// folder shows up then, not as a false result.
bool ADS_Connect(const std::string& folder, std::unique_ptr<AdsConnection>& connection,
                 std::string& errorText, bool readOnly) {
  BusyCursor busy;
  errorText.clear();
  try {
    // The shared data folder's database is where its connection goes.
    if (ADS_SharedIsPostgres() && SetTrailingBackslash(true, folder) == ADS_SharedDataFolder())
      connection = std::make_unique<AdsConnection>(AdsConnection::NextPrivateName(), folder,
                                                   Shared()->DatabaseUrl(), readOnly);
    else
      connection = std::make_unique<AdsConnection>(AdsConnection::NextPrivateName(), folder,
                                                   readOnly, false);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("ADS_Connect exception: ") + e.what();
    return false;
  }
}

// The pointer is always null afterwards, even when Disconnect throws, so callers may call this
// twice or on an empty pointer.
void ADS_Disconnect(std::unique_ptr<AdsConnection>& connection) {
  BusyCursor busy;
  try {
    if (connection) connection->Disconnect();
  } catch (...) {
    // Disconnecting never fails: a connection that cannot close cleanly is dropped all the same.
  }
  connection.reset();
}

namespace {
// Clears earlier pairs and then adds one per entry. Each entry is split at its first colon, as
// ADS_TablePassword joins them.
void ApplyPasswords(AdsQuery& query, const std::vector<std::string>& tablePasswords) {
  query.ClearTablePasswords();
  for (const auto& entry : tablePasswords) {
    std::string table, password;
    ADS_SplitTablePassword(entry, table, password);
    query.SetTablePassword(table, password);
  }
}
}  // namespace

namespace {

// Shared body of ADS_SelectQuery and ADS_SelectBound. The out-parameters are reset first, so a
// failure leaves no stale result. The query is built locally and moved to the caller only after
// Open and counting succeed. Hidden field names that the result lacks are skipped. operation names
// the caller in the error text.
bool Select(const char* operation, const std::string& connectionName, const std::string& sql,
            const std::vector<std::string>& params, const std::vector<std::string>& hiddenFields,
            const std::vector<std::string>& tablePasswords, std::unique_ptr<AdsQuery>& query,
            std::int64_t& recordCount, std::string& errorText, AdsTableType tableType) {
  BusyCursor busy;
  query.reset();
  recordCount = 0;
  errorText.clear();
  try {
    auto q = std::make_unique<AdsQuery>();
    q->DatabaseName = connectionName;
    q->SourceTableType = tableType;
    ApplyPasswords(*q, tablePasswords);
    q->SetSQL(sql);
    q->SetParams(params);
    q->Open();
    for (const auto& name : hiddenFields) {
      const int i = q->FindField(name);
      if (i >= 0) q->SetFieldVisible(i, false);
    }
    recordCount = q->RecordCount();
    query = std::move(q);
    return true;
  } catch (const std::exception& e) {
    query.reset();
    recordCount = 0;
    errorText = std::string(operation) + " exception: " + e.what();
    return false;
  }
}

// Shared body of ADS_ExecQuery and ADS_ExecBound. The query is freed on both the success and the
// failure path. With failIfNoRows, a statement that changed nothing is a failure, for example an
// UPDATE whose WHERE matched 0 rows.
bool Exec(const char* operation, const std::string& connectionName, const std::string& sql,
          const std::vector<std::string>& params, const std::vector<std::string>& tablePasswords,
          std::int64_t& rowsAffected, std::string& errorText, bool failIfNoRows,
          AdsTableType tableType) {
  BusyCursor busy;
  rowsAffected = 0;
  errorText.clear();
  auto q = std::make_unique<AdsQuery>();
  try {
    q->DatabaseName = connectionName;
    q->SourceTableType = tableType;
    ApplyPasswords(*q, tablePasswords);
    q->SetSQL(sql);
    q->SetParams(params);
    rowsAffected = q->ExecSQL();
    if (failIfNoRows && rowsAffected == 0)
      throw std::runtime_error("DEBUG: Internal error -- RowsAffected = 0");
    ADS_FreeQuery(q);
    return true;
  } catch (const std::exception& e) {
    ADS_FreeQuery(q);
    errorText = std::string(operation) + " exception: " + e.what();
    return false;
  }
}

}  // namespace

bool ADS_SelectQuery(const std::string& connectionName, const std::string& sql,
                     const std::vector<std::string>& hiddenFields,
                     const std::vector<std::string>& tablePasswords,
                     std::unique_ptr<AdsQuery>& query, std::int64_t& recordCount,
                     std::string& errorText, AdsTableType tableType) {
  // No values are bound. Prepare requires as many values as "?" placeholders, so a text holding a
  // "?" fails here, and values must be written into the text, as ADS_FormatSQL does.
  return Select("ADS_SelectQuery", connectionName, sql, {}, hiddenFields, tablePasswords, query,
                recordCount, errorText, tableType);
}

bool ADS_ExecQuery(const std::string& connectionName, const std::string& sql,
                   const std::vector<std::string>& tablePasswords, std::int64_t& rowsAffected,
                   std::string& errorText, bool failIfNoRows, AdsTableType tableType) {
  return Exec("ADS_ExecQuery", connectionName, sql, {}, tablePasswords, rowsAffected, errorText,
              failIfNoRows, tableType);
}

bool ADS_SelectBound(const std::string& connectionName, const std::string& sql,
                     const std::vector<std::string>& params,
                     const std::vector<std::string>& tablePasswords,
                     std::unique_ptr<AdsQuery>& query, std::int64_t& recordCount,
                     std::string& errorText) {
  // Bound reads hide no fields and always use the ttAdsADT table type.
  return Select("ADS_SelectBound", connectionName, sql, params, {}, tablePasswords, query,
                recordCount, errorText, AdsTableType::ttAdsADT);
}

bool ADS_ExecBound(const std::string& connectionName, const std::string& sql,
                   const std::vector<std::string>& params,
                   const std::vector<std::string>& tablePasswords, std::int64_t& rowsAffected,
                   std::string& errorText) {
  return Exec("ADS_ExecBound", connectionName, sql, params, tablePasswords, rowsAffected, errorText,
              false, AdsTableType::ttAdsADT);
}

// The connection is private and opened read-write for this one build. It is dropped on both paths,
// so the shared connection's open transaction is not touched. ADS_COMPOUND does not change what is
// built.
bool ADS_CreateIndex(const std::string& tableFilePath, const std::string& tablePassword,
                     const std::string& indexFilePath, const std::string& tagName,
                     const std::string& keyExpression, const std::string& condition,
                     const std::string& whileCondition, unsigned options, std::string& errorText) {
  BusyCursor busy;
  errorText.clear();
  (void)tablePassword;  // no table encryption with this engine
  (void)indexFilePath;
  (void)whileCondition;
  std::unique_ptr<AdsConnection> connection;
  try {
    // "<folder>/CA_VIEW.ADT" gives folder "<folder>" and table "CA_VIEW"; the extension is dropped
    // by stem().
    const std::filesystem::path table(tableFilePath);
    const std::string folder = table.parent_path().string();
    const std::string tableName = table.stem().string();
    std::string inner;
    if (!ADS_Connect(folder, connection, inner, false)) throw std::runtime_error(inner);
    const bool postgres = connection->IsPostgres();
    // Each call makes a fresh query on the private connection by name and throws on any engine
    // error, which the outer catch reports.
    const auto run = [&](const std::string& sql, const std::vector<std::string>& params = {}) {
      AdsQuery q;
      q.DatabaseName = connection->Name();
      q.SetSQL(sql);
      q.SetParams(params);
      q.ExecSQL();
    };
    // The table must exist, as opening it would require.
    {
      AdsQuery probe;
      probe.DatabaseName = connection->Name();
      // Both probes match the name without regard to case, so "ca_view" finds CA_VIEW.
      probe.SetSQL(postgres ? "SELECT table_name FROM information_schema.tables WHERE "
                              "table_schema = current_schema() AND lower(table_name) = lower(?)"
                            : "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                              "COLLATE NOCASE");
      probe.SetParams({tableName});
      probe.Open();
      if (probe.RecordCount() == 0) throw std::runtime_error("no such table: " + tableName);
    }
    // Splits the key at each ";" and quotes every part: "Name; Date" gives "Name", "Date", and on
    // PostgreSQL "name", "date". An empty part, as from a trailing ";", throws before any change
    // is made.
    std::string columns;
    std::size_t start = 0;
    for (;;) {
      const auto end = keyExpression.find(';', start);
      std::string column = Trim(keyExpression.substr(start, end - start));
      if (column.empty()) throw std::runtime_error("empty index key expression");
      // PostgreSQL keeps the program's column names as it folds unquoted names: in lower case.
      if (postgres) column = LowerText(column);
      columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(column);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Drop and create run in one transaction, so a failed CREATE leaves the old tag in place.
    run("BEGIN IMMEDIATE");
    try {
      // Dropping first lets the build replace a tag of the same name instead of failing because it
      // exists.
      run("DROP INDEX IF EXISTS " + QuoteIdentifier(tagName));
      // The condition is appended as written, without quoting, after WHERE. A blank condition
      // gives a full index.
      run("CREATE " + std::string((options & ADS_UNIQUE) ? "UNIQUE " : "") + "INDEX " +
          QuoteIdentifier(tagName) + " ON " + QuoteIdentifier(tableName) + " (" + columns + ")" +
          (Trim(condition).empty() ? "" : " WHERE " + condition));
      run("COMMIT");
    } catch (...) {
      try {
        run("ROLLBACK");
      } catch (...) {
        // The failure that matters is the one being reported.
      }
      throw;
    }
    ADS_Disconnect(connection);
    return true;
  } catch (const std::exception& e) {
    ADS_Disconnect(connection);
    errorText = std::string("ADS_CreateIndex exception: ") + e.what();
    return false;
  }
}

// Clears the SQL text, then closes; the pointer is null afterwards whatever Close does.
void ADS_FreeQuery(std::unique_ptr<AdsQuery>& query) {
  try {
    if (query) {
      query->SetSQL({});
      query->Close();
    }
  } catch (...) {
    // Freeing never fails: the query goes whatever closing it says.
  }
  query.reset();
}

void ADS_FreeDataSet(std::unique_ptr<AdsQuery>& dataSet) {
  try {
    if (dataSet) dataSet->Close();
  } catch (...) {
    // Freeing never fails: the data set goes whatever closing it says.
  }
  dataSet.reset();
}

// Checks for an open set with a record first, so an empty or closed set gives "" without reaching
// FieldByName's throw.
std::string ADS_FieldAsString(const AdsQuery* dataSet, const std::string& fieldName) {
  try {
    if (!ADS_HasData(dataSet, false)) return {};
    return dataSet->FieldByName(fieldName);
  } catch (...) {
    // No such field or no record: the caller asks for a text and gets an empty one.
    return {};
  }
}

// Any exception from the data set counts as no data.
bool ADS_HasData(const AdsQuery* dataSet, bool activeOnly) {
  try {
    if (!dataSet) return false;
    if (activeOnly) return dataSet->Active();
    return dataSet->Active() && dataSet->RecordCount() > 0;
  } catch (...) {
    // A data set that cannot say holds nothing usable.
    return false;
  }
}

// Locate always ignores case here. On no match the current record stays where it was.
bool ADS_Locate(AdsQuery* dataSet, const std::string& fieldName, const std::string& value) {
  try {
    if (!ADS_HasData(dataSet, false)) return false;
    return dataSet->Locate(fieldName, value, true);
  } catch (...) {
    // No such field: nothing is found and the record stays where it was.
    return false;
  }
}

// Worked example: template "WHERE N = %s" with argument O'Brien. Steps 1-2 give WHERE N =
// <M>%s<M>, where <M> is the marker. Step 3 gives WHERE N = <M>O'Brien<M>. Steps 4-5 give WHERE N
// = 'O''Brien'. Quotes written in the template itself are doubled too, so literals must come from
// %s.
void ADS_FormatSQL(const std::string& sqlTemplate, const std::vector<SqlArg>& args,
                   std::string& sql) {
  sql.clear();
  try {
    // 1-2: the template loses every marker, and every "%s" is wrapped in two.
    std::string t;
    for (std::size_t i = 0; i < sqlTemplate.size(); ++i) {
      const char c = sqlTemplate[i];
      if (c == kMarker) continue;
      if (c == '%' && i + 1 < sqlTemplate.size() &&
          (sqlTemplate[i + 1] == 's' || sqlTemplate[i + 1] == 'S')) {
        t += kMarker;
        t += '%';
        t += sqlTemplate[++i];
        t += kMarker;
        continue;
      }
      t += c;
    }
    // 3: formatting, in one pass, so nothing an argument brings is formatted again.
    std::string f;
    // Without arguments no conversion is replaced. "LIKE %s" comes out as LIKE '%s', and "%d" and
    // "%%" stay as written.
    if (args.empty()) {
      f = t;
    } else {
      std::size_t next = 0;
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') {
          f += t[i];
          continue;
        }
        // A lone "%" at the end of the template throws, so the result is empty.
        if (i + 1 >= t.size()) throw std::invalid_argument("format ends with %");
        const char kind = t[++i];
        if (kind == '%') {
          f += '%';
          continue;
        }
        // Arguments are taken in order. Arguments left over after the template ends are not
        // checked.
        if (next >= args.size()) throw std::invalid_argument("too few arguments");
        const SqlArg& arg = args[next++];
        if (kind == 'd' || kind == 'D') {
          const auto* n = std::get_if<std::int64_t>(&arg);
          if (!n) throw std::invalid_argument("%d needs an integer");
          // to_string writes a plain decimal: -5 gives -5, with no quotes around it.
          f += std::to_string(*n);
        } else if (kind == 's' || kind == 'S') {
          const auto* s = std::get_if<std::string>(&arg);
          if (!s) throw std::invalid_argument("%s needs a text");
          for (char c : *s) {
            // An argument "a<code 1>b" becomes 'a'||char(1)||'b', and a NUL becomes ||char(0)||
            // the same way.
            if (c == kMarker || c == '\0') {
              // Characters that cannot stand inside the literal end it, are joined by their
              // code, and the literal goes on: the text comes back from the table as it was.
              f += kMarker;
              f += c == kMarker ? "||char(1)||" : "||char(0)||";
              f += kMarker;
              continue;
            }
            f += c;
          }
        } else {
          throw std::invalid_argument("unknown format conversion");
        }
      }
    }
    // 4-5: quotes doubled, markers become the literal's quotes.
    for (char c : f) {
      if (c == '\'')
        sql += "''";
      else if (c == kMarker)
        sql += '\'';
      else
        sql += c;
    }
  } catch (...) {
    // A template and arguments that do not fit give no statement: an empty text runs nothing.
    sql.clear();
  }
}

std::string ADS_FormatSQL(const std::string& sqlTemplate, const std::vector<SqlArg>& args) {
  std::string sql;
  ADS_FormatSQL(sqlTemplate, args, sql);
  return sql;
}

// getrandom may return fewer bytes than asked or be interrupted. Partial reads are added up and
// EINTR retries, and any other failure throws rather than returning an empty key.
void ADS_NewGUID(std::string& key) {
  unsigned char bytes[16];
  std::size_t done = 0;
  while (done < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("ADS_NewGUID exception: " + SystemErrorText(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // A version 4 (random) GUID, as the system's GUID maker gives.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static const char kHex[] = "0123456789ABCDEF";
  key.clear();
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0x0F];
  }
}

std::string ADS_NewGUID() {
  std::string key;
  ADS_NewGUID(key);
  return key;
}

// " T " and " pw " give "T:pw".
std::string ADS_TablePassword(const std::string& tableName, const std::string& password) {
  return Trim(tableName) + ":" + Trim(password);
}

// Splits at the first colon only: "T:pw:x" gives table "T" and password "pw:x". With no colon the
// whole entry is the table and the password is empty.
void ADS_SplitTablePassword(const std::string& entry, std::string& tableName,
                            std::string& password) {
  const auto colon = entry.find(':');
  tableName = entry.substr(0, colon);
  password = colon == std::string::npos ? std::string() : entry.substr(colon + 1);
}

}  // namespace vistrelon
