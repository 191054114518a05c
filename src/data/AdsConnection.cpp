#include "data/AdsConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>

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

sqlite3* AdsConnection::Handle() {
  if (db_) return db_;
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
  sqlite3* db = nullptr;
  const int rc = ::sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? ::sqlite3_errmsg(db) : ::sqlite3_errstr(rc);
    ::sqlite3_close(db);
    throw std::runtime_error(message + " (" + file + ")");
  }
  // The window program and the command-line tool may use the file at the same time.
  ::sqlite3_busy_timeout(db, 5000);
  ::sqlite3_extended_result_codes(db, 1);
  db_ = db;
  return db_;
}

void AdsConnection::Disconnect() {
  if (db_) {
    ::sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

}  // namespace vistrelon
