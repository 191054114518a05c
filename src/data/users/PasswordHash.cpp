/*
 * Checks, hashes and verifies web users' passwords with libsodium's argon2id string functions.
 * Hashing and verifying each start the library first, then run under one process-wide mutex, so
 * only one 64 MiB computation runs at a time. PasswordHashNeedsRehash checks a stored string's
 * costs against the ones HashPassword uses now.
 */
#include "data/users/PasswordHash.h"

#include <sodium.h>

#include <mutex>

#include "data/engine/BoundStatements.h"
#include "data/users/Sodium.h"
#include "services/TextEncoding.h"

namespace vistrelon {

namespace {

// Each hash or check takes MEMLIMIT_INTERACTIVE (64 MiB): a burst of logins must not take a
// multiple of it.
std::mutex& HashingLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

bool AcceptablePassword(const std::string& password, std::string& why) {
  why.clear();
  // Counts characters with Utf8Length, not bytes: a password of eight two-byte letters is 16 bytes
  // long and sits exactly at the minimum.
  if (Utf8Length(password) >= kMinPasswordCharacters) return true;
  why = "the password is too short: it needs at least " + std::to_string(kMinPasswordCharacters) +
        " characters";
  return false;
}

bool HashPassword(const std::string& password, std::string& hash, std::string& errorText) {
  hash.clear();
  return Guarded("HashPassword", errorText, [&] {
    StartSodium();
    char out[crypto_pwhash_STRBYTES];
    // The lock is taken only after the library has started and the buffer exists, so only the
    // hashing itself waits for other hashes and checks.
    const std::lock_guard<std::mutex> one(HashingLock());
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
      throw std::runtime_error("there is not enough memory to hash the password");
    hash = out;
  });
}

bool VerifyPassword(const std::string& password, const std::string& hash) {
  // crypto_pwhash_str_verify reads a NUL-terminated string of at most STRBYTES.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // If the library cannot start, the check returns false instead of throwing.
  try {
    StartSodium();
  } catch (const std::exception&) {
    return false;
  }
  // Verification takes the same lock as hashing, so a login check waits while a hash runs.
  const std::lock_guard<std::mutex> one(HashingLock());
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHashNeedsRehash(const std::string& hash) {
  // A string too long to fit, NUL-terminated, within STRBYTES is never handed to libsodium and
  // always counts as needing a new hash.
  if (hash.size() >= crypto_pwhash_STRBYTES) return true;
  return crypto_pwhash_str_needs_rehash(hash.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
}

}  // namespace vistrelon
