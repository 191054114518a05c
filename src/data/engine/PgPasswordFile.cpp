/*
 * Works out which file libpq will read passwords from, and refuses it unless it is missing or a
 * plain file closed to group and others; PgConnection::Open runs this check before it connects.
 */
#include "data/engine/PgPasswordFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vistrelon {

namespace {
// The home folder as libpq finds it: $HOME, else the user database.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, and 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with found null when the user has no entry; that case, like any error,
  // gives "".
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return "";
}

std::string OctalMode(mode_t mode) {
  char text[8];
  // Masks to the permission and special bits, so mode 0100644 prints as "0644".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
}  // namespace

std::string PgPasswordFileName(const std::string& passfile) {
  if (!passfile.empty()) return passfile;
  if (const char* env = std::getenv("PGPASSFILE"); env && *env) return env;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.pgpass";
}

std::string PasswordFileProblem(const std::string& passfile) {
  const std::string name = PgPasswordFileName(passfile);
  // With no name and no home folder there is no file to check.
  if (name.empty()) return "";
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0) {
    // A missing file, or a path that runs through a non-folder, means a login without a password;
    // any other stat error refuses.
    if (errno == ENOENT || errno == ENOTDIR) return "";
    return "the password file " + name + " cannot be checked: " + std::strerror(errno);
  }
  if (!S_ISREG(info.st_mode)) return "the password file " + name + " is not a plain file";
  // Any group or other bit refuses, so 0640 and 0604 fail while 0600 and 0400 pass.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return "the password file " + name + " has mode " + OctalMode(info.st_mode) +
           "; it must be readable by its owner only (chmod 600)";
  return "";
}

}  // namespace vistrelon
