// Password hashes (argon2id) and the random secrets handed out as API tokens and session ids.
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"

namespace vistrelon {
namespace {

// Two hashes of the same password must differ because each has its own salt. The fixed prefix pins
// the argon2id parameters: m=65536 KiB of memory, t=2 passes and p=1 lane.
TEST(PasswordHashTest, AHashVerifiesItsPasswordAlone) {
  std::string hash, again, error;
  ASSERT_TRUE(HashPassword("correct horse", hash, error)) << error;
  ASSERT_TRUE(HashPassword("correct horse", again, error)) << error;
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << hash;
  EXPECT_NE(hash, again) << "each hash has its own salt";
  // The hash must not carry any part of the password in it.
  EXPECT_EQ(hash.find("correct"), std::string::npos);
  for (const auto& h : {hash, again}) {
    EXPECT_TRUE(VerifyPassword("correct horse", h));
    EXPECT_FALSE(VerifyPassword("correct horsE", h));
    EXPECT_FALSE(VerifyPassword("", h));
    EXPECT_FALSE(PasswordHashNeedsRehash(h));
  }
  // Malformed stored values make VerifyPassword answer false: an empty string, a plaintext
  // password, a truncated hash and a run of '$'.
  for (const std::string& bad : {std::string(), std::string("correct horse"),
                                 hash.substr(0, hash.size() - 2), std::string(200, '$')})
    EXPECT_FALSE(VerifyPassword("correct horse", bad)) << bad;

  // A hash made at other costs is good but wants to be made again.
  char stronger[crypto_pwhash_STRBYTES];
  // This hash is made with one pass more than libsodium's interactive opslimit. It still verifies,
  // but its costs differ from this code's own, so it is flagged for rehashing. A return of 0 is
  // libsodium's success.
  ASSERT_EQ(crypto_pwhash_str(stronger, "pw", 2, crypto_pwhash_OPSLIMIT_INTERACTIVE + 1,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE),
            0);
  EXPECT_TRUE(VerifyPassword("pw", stronger));
  EXPECT_TRUE(PasswordHashNeedsRehash(stronger));
}

// Length is counted in UTF-8 characters. Seven two-byte characters (14 bytes) are refused, while
// eight (16 bytes) are accepted. A trailing blank counts as a character.
TEST(PasswordHashTest, APasswordNeedsEightCharactersNotBytes) {
  struct Case {
    std::string password;
    bool acceptable;
  } cases[] = {{"", false},
               {"1234567", false},
               {"12345678", true},
               {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", false},  // 7 x é
               {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", true},
               {"with blanks ", true}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(AcceptablePassword(c.password, why), c.acceptable) << c.password;
    if (!c.acceptable) {
      EXPECT_EQ(why, "the password is too short: it needs at least 8 characters");
    }
  }
}

// A thousand tokens come out distinct, each kSecretTokenCharacters long and drawn only from the
// URL-safe base64 alphabet. The stored form is the SHA-256 written as 64 lowercase hex digits.
TEST(SecretTokenTest, TokensAreLongRandomAndKeptAsTheirSha256) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string token, error;
    ASSERT_TRUE(NewSecretToken(token, error)) << error;
    ASSERT_EQ(token.size(), kSecretTokenCharacters);
    ASSERT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 1000u);
  // FIPS 180-2's example.
  EXPECT_EQ(SecretTokenHash("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string hash = SecretTokenHash(*seen.begin());
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(SecretTokenTest, StoredFormsCompareWhole) {
  const std::string a = SecretTokenHash("one");
  std::string lastDiffers = a;
  // Changes the last hex digit to a different one, so the two strings differ only at the end.
  lastDiffers.back() = lastDiffers.back() == '0' ? '1' : '0';
  EXPECT_TRUE(SameSecretHash(a, SecretTokenHash("one")));
  EXPECT_FALSE(SameSecretHash(a, lastDiffers));
  EXPECT_FALSE(SameSecretHash(a, a.substr(0, 63)));
  EXPECT_FALSE(SameSecretHash(a, a + "0"));
  // Two empty strings do not match, so an empty stored hash never accepts an empty presented one.
  EXPECT_FALSE(SameSecretHash("", "")) << "no secret matches nothing";
}

}  // namespace
}  // namespace vistrelon
