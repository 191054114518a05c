#include "data/engine/AdsConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>

#include "data/engine/PgConnection.h"
#include "services/IniFile.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {
std::mutex g_registryMutex;
// Never destroyed: a connection held by another static object (the shared one) unregisters
// itself while the process ends, after the statics made later than it are gone.
std::map<std::string, AdsConnection*>& Registry() {
  static auto* registry = new std::map<std::string, AdsConnection*>;
  return *registry;
}
std::atomic<int> g_counter{0};
}  // namespace

AdsConnection::AdsConnection(std::string name, std::string connectPath, bool readOnly,
                             bool createDatabase)
    : name_(std::move(name)),
      connectPath_(SetTrailingBackslash(true, connectPath)),
      readOnly_(readOnly),
      createDatabase_(createDatabase) {
  std::lock_guard lock(g_registryMutex);
  if (!Registry().emplace(AsciiUpper(name_), this).second)
    throw std::runtime_error("A connection named " + name_ + " already exists.");
}

AdsConnection::AdsConnection(std::string name, std::string connectPath, std::string databaseUrl,
                             bool readOnly)
    : AdsConnection(std::move(name), std::move(connectPath), readOnly, false) {
  if (databaseUrl.empty()) throw std::runtime_error("The database URL is empty.");
  url_ = std::move(databaseUrl);
}

AdsConnection::~AdsConnection() {
  Disconnect();
  std::lock_guard lock(g_registryMutex);
  const auto it = Registry().find(AsciiUpper(name_));
  if (it != Registry().end() && it->second == this) Registry().erase(it);
}

AdsConnection* AdsConnection::Find(const std::string& name) {
  std::lock_guard lock(g_registryMutex);
  const auto it = Registry().find(AsciiUpper(Trim(name)));
  return it == Registry().end() ? nullptr : it->second;
}

std::size_t AdsConnection::Count() {
  std::lock_guard lock(g_registryMutex);
  return Registry().size();
}

std::string AdsConnection::NextPrivateName() {
  return "ADSConnection" + std::to_string(++g_counter);
}

namespace {

sqlite3* Open(const std::string& file, int flags) {
  sqlite3* db = nullptr;
  const int rc = ::sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? ::sqlite3_errmsg(db) : ::sqlite3_errstr(rc);
    ::sqlite3_close(db);
    throw std::runtime_error(message + " (" + file + ")");
  }
  // Another program writing waits this long before a statement gives up.
  ::sqlite3_busy_timeout(db, 5000);
  ::sqlite3_extended_result_codes(db, 1);
  return db;
}

bool Readable(sqlite3* db) {
  return ::sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

// The file as a URI that opens it without locks or journal files.
std::string ImmutableUri(const std::string& file) {
  std::string uri = "file:";
  for (unsigned char c : file) {
    if (c == '%' || c == '?' || c == '#' || c < 32) {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

bool AdsConnection::Connected() const {
  return db_ != nullptr || (pg_ && pg_->IsOpen());
}

PgConnection& AdsConnection::Postgres() {
  if (!IsPostgres()) throw std::runtime_error("The connection is not to a PostgreSQL database.");
  if (pg_ && pg_->IsOpen()) return *pg_;
  auto pg = std::make_unique<PgConnection>();
  std::string error;
  if (!pg->Open(url_, error)) throw std::runtime_error(error);
  // The columns that compare without case are of this type; a database owner may add it.
  PgRows ignored;
  if (!pg->Exec("CREATE EXTENSION IF NOT EXISTS citext", {}, ignored, error)) {
    // Two programs starting at once may both try: what counts is that it is there now.
    std::string again;
    if (!pg->Exec("SELECT 1 FROM pg_extension WHERE extname = 'citext'", {}, ignored, again) ||
        ignored.rows.empty())
      throw std::runtime_error(error);
  }
  if (readOnly_ && !pg->Exec("SET default_transaction_read_only = on", {}, ignored, error))
    throw std::runtime_error(error);
  pg_ = std::move(pg);
  return *pg_;
}

bool AdsConnection::DatabaseReadOnly() {
  if (IsPostgres()) return readOnly_;
  return readOnly_ || ::sqlite3_db_readonly(Handle(), "main") == 1;
}

sqlite3* AdsConnection::Handle() {
  if (db_) return db_;
  if (IsPostgres()) throw std::runtime_error("The connection is to a PostgreSQL database.");
  if (connectPath_.empty()) throw std::runtime_error("The connection has no data folder.");
  const std::string file = DatabaseFileName();
  int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (createDatabase_ && !readOnly_) {
    // Made here rather than by the engine so that it is private from the first byte; the
    // engine's journal files copy these permissions.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      ::close(fd);
    } else if (errno != EEXIST) {
      throw std::runtime_error("unable to create database file " + file + ": " +
                               SystemErrorText(errno));
    }
  }
  db_ = Open(file, flags | SQLITE_OPEN_NOFOLLOW);
  if (::sqlite3_db_readonly(db_, "main") == 1) {
    // A database in WAL mode is read through its shared-memory file, which a read-only folder
    // may not let us create; nobody can write there while it is missing, so the file is read
    // as it stands.
    if (!Readable(db_)) {
      Disconnect();
      db_ = Open(ImmutableUri(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW);
    }
  } else {
    // The window program, the tools and the recorder use the file at once: with a write-ahead
    // log readers never wait for a writer, so the recorder's index writes never stall a window.
    // A mode that cannot be changed now (another process in a transaction) stays as it is.
    ::sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  }
  return db_;
}

void AdsConnection::ReopenReadOnly() {
  Disconnect();
  readOnly_ = true;
}

void AdsConnection::Disconnect() {
  pg_.reset();
  if (db_) {
    ::sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

}  // namespace vistrelon
