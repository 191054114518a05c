#include "data/users/SecretToken.h"

#include <sodium.h>

#include "data/engine/BoundStatements.h"
#include "data/users/Sodium.h"

namespace vistrelon {

namespace {

constexpr std::size_t kSecretBytes = 32;

}  // namespace

bool NewSecretToken(std::string& token, std::string& errorText) {
  token.clear();
  return Guarded("NewSecretToken", errorText, [&] {
    StartSodium();
    unsigned char secret[kSecretBytes];
    randombytes_buf(secret, sizeof secret);
    char text[sodium_base64_ENCODED_LEN(kSecretBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, secret, sizeof secret,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(secret, sizeof secret);
    token = text;
    sodium_memzero(text, sizeof text);
  });
}

std::string SecretTokenHash(const std::string& token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

bool SameSecretHash(const std::string& a, const std::string& b) {
  // The length of a stored form is no secret (always 64); only its digits are. An empty one
  // stands for no secret and matches nothing.
  if (a.empty() || a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vistrelon
