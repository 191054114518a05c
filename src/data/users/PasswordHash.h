// Web users' passwords: stored only as argon2id hashes (libsodium's string form, which carries
// its own salt and costs), never as they were typed.
#pragma once

#include <cstddef>
#include <string>

namespace vistrelon {

// The fewest characters a password may have.
inline constexpr std::size_t kMinPasswordCharacters = 8;

// Whether a password may be set: at least kMinPasswordCharacters characters. False with the
// reason in plain words (which never repeats the password).
bool AcceptablePassword(const std::string& password, std::string& why);

// The password's argon2id hash at the interactive costs (64 MiB, so one hash at a time in the
// process: others wait). "HashPassword exception: " + message.
bool HashPassword(const std::string& password, std::string& hash, std::string& errorText);

// Whether the password is the one of the hash; false also for a hash that is no argon2id string
// (an empty one: a user who cannot log in with a password). One at a time, as HashPassword.
bool VerifyPassword(const std::string& password, const std::string& hash);

// Whether a hash was made at other costs than HashPassword's now: after a login with it, the
// password may be hashed again and stored.
bool PasswordHashNeedsRehash(const std::string& hash);

}  // namespace vistrelon
