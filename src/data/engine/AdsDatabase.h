// The only road to the embedded database: the shared connection "ADSConnection0", private
// connections, result sets, statements, index tags, statement texts with safely quoted
// literals, and new record keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "data/engine/AdsConnection.h"
#include "data/engine/AdsQuery.h"

namespace vistrelon {

inline constexpr const char* kSharedConnectionName = "ADSConnection0";

// Index options of ADS_CreateIndex.
inline constexpr unsigned ADS_UNIQUE = 0x01;
inline constexpr unsigned ADS_COMPOUND = 0x02;

// Creates the shared connection on the data folder (created when missing): to the folder's
// database file, or to the PostgreSQL database of a postgresql:// URL when one is given. False
// with "ADSInitialize exception: " + message.
bool ADSInitializeAt(const std::string& dataFolder, std::string& errorText,
                     const std::string& databaseUrl = "");
// Disconnects and frees the shared connection.
void ADSFinalize();
// The data folder of the shared connection ("" before ADSInitialize).
std::string ADS_SharedDataFolder();
// Whether the shared connection is to a PostgreSQL database.
bool ADS_SharedIsPostgres();

// A private connection named "ADSConnection" + counter; not opened yet.
bool ADS_Connect(const std::string& folder, std::unique_ptr<AdsConnection>& connection,
                 std::string& errorText, bool readOnly);
// A private connection to a PostgreSQL database; not opened yet. readOnly: its transactions
// only read.
bool ADS_ConnectUrl(const std::string& databaseUrl, std::unique_ptr<AdsConnection>& connection,
                    std::string& errorText, bool readOnly = false);
void ADS_Disconnect(std::unique_ptr<AdsConnection>& connection);

// Opens a reading statement. On failure the result set is freed and none is returned.
bool ADS_SelectQuery(const std::string& connectionName, const std::string& sql,
                     const std::vector<std::string>& hiddenFields,
                     const std::vector<std::string>& tablePasswords,
                     std::unique_ptr<AdsQuery>& query, std::int64_t& recordCount,
                     std::string& errorText, AdsTableType tableType = AdsTableType::ttAdsADT);

// Runs any other statement.
bool ADS_ExecQuery(const std::string& connectionName, const std::string& sql,
                   const std::vector<std::string>& tablePasswords, std::int64_t& rowsAffected,
                   std::string& errorText, bool failIfNoRows = false,
                   AdsTableType tableType = AdsTableType::ttAdsADT);

// The same two with texts bound to the statement's "?" parameters. Statements of the program's
// own (beyond those the camera tables were first written with) pass their values this way.
bool ADS_SelectBound(const std::string& connectionName, const std::string& sql,
                     const std::vector<std::string>& params,
                     const std::vector<std::string>& tablePasswords,
                     std::unique_ptr<AdsQuery>& query, std::int64_t& recordCount,
                     std::string& errorText);
bool ADS_ExecBound(const std::string& connectionName, const std::string& sql,
                   const std::vector<std::string>& params,
                   const std::vector<std::string>& tablePasswords, std::int64_t& rowsAffected,
                   std::string& errorText);

// Rebuilds one index tag of a table. The table is named by its file path in the data folder
// ("<folder>/CA_VIEW.ADT" is table CA_VIEW of that folder's database); the index file path only
// names the tag's home and has no file of its own here. The key expression is one column or
// several joined by ";". The while-condition limits a build in place and has no meaning here.
bool ADS_CreateIndex(const std::string& tableFilePath, const std::string& tablePassword,
                     const std::string& indexFilePath, const std::string& tagName,
                     const std::string& keyExpression, const std::string& condition,
                     const std::string& whileCondition, unsigned options, std::string& errorText);

void ADS_FreeQuery(std::unique_ptr<AdsQuery>& query);
void ADS_FreeDataSet(std::unique_ptr<AdsQuery>& dataSet);

// The field's text in the current record; empty for none, inactive, empty, or on any error.
std::string ADS_FieldAsString(const AdsQuery* dataSet, const std::string& fieldName);
// activeOnly: whether it is open; otherwise whether it is open and holds a record.
bool ADS_HasData(const AdsQuery* dataSet, bool activeOnly);
// Moves to the first record whose field equals the value ignoring case.
bool ADS_Locate(AdsQuery* dataSet, const std::string& fieldName, const std::string& value);

// An argument of ADS_FormatSQL: "%d" takes an integer, "%s" a text.
using SqlArg = std::variant<std::int64_t, std::string>;

// Builds a statement: every "%s" (or "%S") becomes one single-quoted SQL literal of its
// argument with its quotes doubled; "%d" a bare number; "%%" a percent sign. The character
// code 1 is the quoting marker: it is removed from the template; inside an argument it is
// kept as char(1) joined to the literal, and a NUL as char(0), so every text comes back from a
// table exactly and no argument can end its literal early. Without arguments the template is
// used as it is, its quotes doubled. On any error (too few arguments, wrong kind, unknown
// conversion) the result is empty.
void ADS_FormatSQL(const std::string& sqlTemplate, const std::vector<SqlArg>& args,
                   std::string& sql);
std::string ADS_FormatSQL(const std::string& sqlTemplate, const std::vector<SqlArg>& args);

// A new record key: 32 characters 0-9 and A-F from the system's random source.
void ADS_NewGUID(std::string& key);
std::string ADS_NewGUID();

// "table:password" from the trimmed parts, and back (split at the first colon).
std::string ADS_TablePassword(const std::string& tableName, const std::string& password);
void ADS_SplitTablePassword(const std::string& entry, std::string& tableName,
                            std::string& password);

}  // namespace vistrelon
