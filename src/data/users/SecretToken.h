// Secrets the program hands out (API tokens, web session ids): 256 random bits, given once as
// text and kept only as their SHA-256. They are too long to guess, so a fast hash is enough to
// make a stolen table useless; passwords, which people choose, get argon2id instead.
#pragma once

#include <cstddef>
#include <string>

namespace vistrelon {

// The length of a secret as text: 32 bytes in base64url without padding.
inline constexpr std::size_t kSecretTokenCharacters = 43;

// A new secret as base64url text without padding. "NewSecretToken exception: " + message.
bool NewSecretToken(std::string& token, std::string& errorText);

// What is stored of a secret: the SHA-256 of its text, as 64 lower-case hex digits.
std::string SecretTokenHash(const std::string& token);

// Whether two stored forms are the same, in a time that does not depend on where they differ;
// an empty one is never the same as anything.
bool SameSecretHash(const std::string& a, const std::string& b);

}  // namespace vistrelon
