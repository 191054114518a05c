// A named connection to the database file of one data folder. Statements name the connection
// they run on; it opens on first use.
#pragma once

#include <memory>
#include <string>

struct sqlite3;

namespace vistrelon {

class PgConnection;

// The database file in every data folder.
inline constexpr const char* kDatabaseFileName = "Vistrelon.sqlite";

class AdsConnection {
 public:
  // Registers the connection under its name (names compare without case and must be unique).
  // createDatabase: the first use creates a missing database file, owner-read/write only.
  AdsConnection(std::string name, std::string connectPath, bool readOnly, bool createDatabase);
  // A connection to a PostgreSQL database (a postgresql:// URL) instead of the folder's file;
  // the folder stays the home of everything else the data folder holds.
  // readOnly: every transaction of the connection only reads.
  AdsConnection(std::string name, std::string connectPath, std::string databaseUrl,
                bool readOnly = false);
  ~AdsConnection();
  AdsConnection(const AdsConnection&) = delete;
  AdsConnection& operator=(const AdsConnection&) = delete;

  const std::string& Name() const { return name_; }
  // The data folder with a trailing "/".
  const std::string& ConnectPath() const { return connectPath_; }
  bool ReadOnly() const { return readOnly_; }
  std::string DatabaseFileName() const { return connectPath_ + kDatabaseFileName; }
  // The PostgreSQL URL, empty for the folder's file.
  const std::string& DatabaseUrl() const { return url_; }
  bool IsPostgres() const { return !url_.empty(); }

  // The open database, opened now when it is not yet. Throws std::runtime_error with the
  // engine's message.
  sqlite3* Handle();
  // The open PostgreSQL connection, opened (again, after it broke) now when it is not.
  PgConnection& Postgres();
  bool Connected() const;
  // Whether the database can only be read: asked so, or a file or folder this process may not
  // write. Opens the database when it is not yet.
  bool DatabaseReadOnly();
  // From now on the database is only read: a database that a later release keeps for itself.
  // The next statement opens it again, read-only.
  void ReopenReadOnly();
  void Disconnect();

  // The registered connection of that name, or nullptr.
  static AdsConnection* Find(const std::string& name);
  // A name no connection has yet: "ADSConnection" + a process-wide counter from 1.
  static std::string NextPrivateName();
  // Number of connections that exist now.
  static std::size_t Count();

 private:
  std::string name_;
  std::string connectPath_;
  bool readOnly_;
  bool createDatabase_;
  sqlite3* db_ = nullptr;
  std::string url_;
  std::unique_ptr<PgConnection> pg_;
};

}  // namespace vistrelon
