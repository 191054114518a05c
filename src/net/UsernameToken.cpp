/*
 * Builds the WS-Security UsernameToken header. A fresh random nonce and a UTC creation time are
 * hashed with the password by SHA-1, and the header carries the base64 digest, the base64 nonce
 * and the same time text. The base64, random and hash helpers wrap libcrypto calls. RandomUrnUuid
 * reuses RandomBytes for message ids, and XmlEscape guards text placed in XML.
 */
#include "net/UsernameToken.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace vistrelon {

std::string UsernameToken::Base64(const std::string& bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // also writes: 5 bytes give 4 * 2 + 1 = 9. The returned count leaves that NUL out.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

bool UsernameToken::FromBase64(const std::string& text, std::string& bytes) {
  bytes.clear();
  // EVP_DecodeBlock works on whole four-character groups only, so any other length is refused
  // before decoding.
  if (text.size() % 4 != 0) return false;
  std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  bytes.assign(reinterpret_cast<const char*>(out.data()), size);
  return true;
}

std::string UsernameToken::PasswordDigest(const std::string& nonce, const std::string& created,
                                          const std::string& password) {
  // The nonce goes in as raw bytes, not its base64 text. The receiver hashes the same three parts
  // in this order, so any change makes every digest differ.
  const std::string joined = nonce + created + password;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  // SHA-1 gives 20 bytes, so the digest text is always 28 base64 characters.
  return Base64(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string UsernameToken::UtcText(std::chrono::system_clock::time_point time) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  // gmtime_r fills the caller's tm instead of a shared static one. tm_year counts from 1900 and
  // tm_mon from 0, hence the offsets below.
  gmtime_r(&t, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string UsernameToken::RandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("no random bytes could be made");
  return bytes;
}

std::string UsernameToken::RandomUrnUuid() {
  std::string b = RandomBytes(16);
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, the variant bits of
  // a version 4 UUID. All other bits stay random.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  char text[64];
  // The cast goes through unsigned char so that bytes above 0x7F print as two hex digits, not
  // sign-extended.
  auto u = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
  std::snprintf(text, sizeof text,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                u(0), u(1), u(2), u(3), u(4), u(5), u(6), u(7), u(8), u(9), u(10), u(11), u(12),
                u(13), u(14), u(15));
  return text;
}

std::string UsernameToken::SecurityHeader(const std::string& userName, const std::string& password,
                                          std::chrono::system_clock::time_point created) {
  // One nonce and one time text serve twice, in the digest and in the Nonce and Created elements,
  // so the receiver can recompute the digest from what it reads.
  const std::string nonce = RandomBytes(16);
  const std::string createdText = UtcText(created);
  return "<wsse:Security s:mustUnderstand=\"1\" "
         "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
         "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
         "<wsse:UsernameToken><wsse:Username>" +
         XmlEscape(userName) +
         "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
         PasswordDigest(nonce, createdText, password) +
         "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
         Base64(nonce) + "</wsse:Nonce><wsu:Created>" + createdText +
         "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  // The input size is only a lower bound; each escaped character adds three to five bytes.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace vistrelon
