// The WS-Security UsernameToken with a password digest: the password itself never travels.
// Digest = base64(SHA-1(nonce + created + password)), with OpenSSL's libcrypto doing SHA-1,
// base64 and the random nonce.
#pragma once

#include <chrono>
#include <string>

namespace vistrelon {

class UsernameToken {
 public:
  // base64 of the bytes.
  static std::string Base64(const std::string& bytes);
  // The bytes of a base64 text; false when it is not base64.
  static bool FromBase64(const std::string& text, std::string& bytes);
  // base64(SHA-1(nonce + created + password)), nonce as raw bytes.
  static std::string PasswordDigest(const std::string& nonce, const std::string& created,
                                    const std::string& password);
  // "YYYY-MM-DDTHH:MM:SSZ" of the time, in UTC.
  static std::string UtcText(std::chrono::system_clock::time_point time);
  // Random bytes from libcrypto.
  static std::string RandomBytes(std::size_t count);
  // A random version 4 UUID, "urn:uuid:..." form.
  static std::string RandomUrnUuid();

  // The wsse:Security header element for the login, created at the given time (the camera's
  // clock: the local time plus the camera's offset), with a fresh nonce.
  static std::string SecurityHeader(const std::string& userName, const std::string& password,
                                    std::chrono::system_clock::time_point created);
};

// Text with the five XML special characters escaped, for element content and attributes.
std::string XmlEscape(const std::string& text);

}  // namespace vistrelon
