// The web server's users on both engines: one name in any case, the secrets stored only as
// hashes, a new password or a deletion ending the user's sessions, API tokens found by hash.
#include "data/users/WebUsers.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/engine/AdsConnection.h"
#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"
#include "data/users/WebSessions.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// Concatenates text `times` times. For example, Repeated("ab", 3) gives "ababab".
std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

class WebUsersTestFixture : public DataTest {
 protected:
  static std::string Hash(const std::string& password) {
    std::string hash, error;
    EXPECT_TRUE(HashPassword(password, hash, error)) << error;
    return hash;
  }
  // One hash for every user the test adds: the hashing is slow by design.
  const std::string& AnyHash() {
    // The function-local static is computed once and then shared by every test and every engine in
    // the process.
    static const std::string hash = Hash("correct horse");
    return hash;
  }
  // CreatedMs is fixed so that FindWebUser can check it. The connection defaults to the shared
  // one; a test passes another connection's name to add through it.
  bool Add(const std::string& name, const std::string& role, bool& taken, std::string& error,
           const std::string& connection = kSharedConnectionName) {
    WebUserRow user;
    user.UserName = name;
    user.Role = role;
    user.PasswordHash = AnyHash();
    user.CreatedMs = 1'700'000'000'000;
    return AddWebUser(connection, user, taken, error);
  }
  // An ASSERT failure inside this helper returns only from the helper, so the calling test goes on
  // after it.
  void Add(const std::string& name, const std::string& role = kRoleViewer) {
    bool taken = false;
    std::string error;
    ASSERT_TRUE(Add(name, role, taken, error)) << error;
  }
  // Each user appears as "name:role", in the order SelectWebUsers returns them.
  std::vector<std::string> Names() {
    std::vector<WebUserRow> users;
    std::string error;
    EXPECT_TRUE(SelectWebUsers(kSharedConnectionName, users, error)) << error;
    std::vector<std::string> names;
    for (const auto& u : users) names.push_back(u.UserName + ":" + u.Role);
    return names;
  }
  // Session and HasSession wrap CreateWebSession and FindWebSession on the shared connection. They
  // take the session hash as given, so a test can use any 64-character string.
  void Session(const std::string& hash, const std::string& user, std::int64_t at = 1000) {
    std::string error;
    ASSERT_TRUE(CreateWebSession(kSharedConnectionName, hash, user, at, error)) << error;
  }
  bool HasSession(const std::string& hash) {
    bool found = false;
    WebSessionRow row;
    std::string error;
    EXPECT_TRUE(FindWebSession(kSharedConnectionName, hash, found, row, error)) << error;
    return found;
  }
  // A private connection to the test's database, as the web server keeps one.
  std::unique_ptr<AdsConnection> Private() {
    std::unique_ptr<AdsConnection> c;
    std::string error;
    EXPECT_TRUE(OnPostgres() ? ADS_ConnectUrl(DatabaseUrl(), c, error)
                             : ADS_Connect(DataFolder(), c, error, false))
        << error;
    return c;
  }
};
using WebUsersTest = OnBackend<WebUsersTestFixture>;
RUN_ON_BOTH_BACKENDS(WebUsersTest);

TEST_P(WebUsersTest, ANameIsOneUserInAnyCase) {
  Add("Ann", kRoleAdmin);
  // Every spelling of an existing name is refused. The call sets taken, and the error quotes the
  // spelling that was tried.
  for (const char* again : {"Ann", "ann", "ANN", "aNn"}) {
    bool taken = false;
    std::string error;
    EXPECT_FALSE(Add(again, kRoleViewer, taken, error)) << again;
    EXPECT_TRUE(taken) << again;
    EXPECT_EQ(error,
              std::string("AddWebUser exception: a user named \"") + again + "\" exists already");
  }
  Add("bob");
  Add("Anna");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann:admin", "Anna:viewer", "bob:viewer"}));

  bool found = false;
  WebUserRow user;
  std::string error;
  // A lookup in any case returns the stored spelling. A new user has no token, stored as an empty
  // string, and a LastLoginMs of 0.
  ASSERT_TRUE(FindWebUser(kSharedConnectionName, "aNN", found, user, error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(user.UserName, "Ann");
  EXPECT_EQ(user.Role, kRoleAdmin);
  EXPECT_TRUE(VerifyPassword("correct horse", user.PasswordHash));
  EXPECT_EQ(user.TokenHash, "");
  EXPECT_EQ(user.CreatedMs, 1'700'000'000'000);
  EXPECT_EQ(user.LastLoginMs, 0);
  // "Annb" is not found, so a lookup matches the whole name and not a prefix.
  ASSERT_TRUE(FindWebUser(kSharedConnectionName, "Annb", found, user, error)) << error;
  EXPECT_FALSE(found);

  // Two connections adding the same name in two spellings: one of them wins.
  auto other = Private();
  bool taken = false;
  // The clash is also caught when the second spelling comes through another connection. Name
  // uniqueness holds across connections, not only within one.
  EXPECT_FALSE(Add("BOB", kRoleAdmin, taken, error, other->Name()));
  EXPECT_TRUE(taken) << error;
}

// Each case is refused with taken false and an error that names the reason. Length is counted in
// characters, so 65 two-byte characters are refused even though 64 of them pass below. A role must
// be exactly "admin" or "viewer"; "Admin" is refused.
TEST_P(WebUsersTest, WhatCannotBeAUserIsRefusedAndNothingStored) {
  struct Case {
    std::string name;
    std::string role;
    std::string says;
  } cases[] = {
      {"", kRoleViewer, "a user name cannot be empty"},
      {std::string(65, 'x'), kRoleViewer, "a user name has at most 64 characters"},
      {Repeated("\xC3\xA9", 65), kRoleViewer, "a user name has at most 64 characters"},
      {" ann", kRoleViewer, "cannot begin or end with a blank"},
      {"ann ", kRoleViewer, "cannot begin or end with a blank"},
      {"ann\xC2\xA0", kRoleViewer, "cannot begin or end with a blank"},
      {"an\tn", kRoleViewer, "cannot hold control characters"},
      {"ann\n", kRoleViewer, "cannot hold control characters"},
      {"an\x7Fn", kRoleViewer, "cannot hold control characters"},
      {"an\xC2\x85n", kRoleViewer, "cannot hold control characters"},
      {std::string("an\0n", 4), kRoleViewer, "cannot hold control characters"},
      {"an\xFFn", kRoleViewer, "must be UTF-8 text"},
      {"\xC3", kRoleViewer, "must be UTF-8 text"},
      {"ann", "root", "the role \"root\" is neither admin nor viewer"},
      {"ann", "Admin", "is neither admin nor viewer"},
  };
  for (const auto& c : cases) {
    // taken starts out true, to show that a refusal for any reason other than a clash sets it back
    // to false.
    bool taken = true;
    std::string error;
    EXPECT_FALSE(Add(c.name, c.role, taken, error)) << c.name;
    EXPECT_FALSE(taken) << c.name;
    EXPECT_EQ(error.rfind("AddWebUser exception: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  // A password handed over as it was typed is never stored.
  WebUserRow plain;
  plain.UserName = "ann";
  plain.Role = kRoleViewer;
  plain.PasswordHash = "correct horse";
  bool taken = false;
  std::string error;
  EXPECT_FALSE(AddWebUser(kSharedConnectionName, plain, taken, error));
  EXPECT_EQ(error, "AddWebUser exception: the password must be given as its argon2id hash");
  // None of the refused adds above left a user behind.
  EXPECT_EQ(Names(), std::vector<std::string>{});

  // The longest names count characters, not bytes; inner blanks and any script are fine.
  for (const std::string& good :
       {std::string(64, 'x'), Repeated("\xC3\xA9", 64), std::string("Ann Lee"),
        std::string("\xE7\x8E\x8B\xE4\xBC\x9F"), std::string("a")})
    Add(good);
  EXPECT_EQ(Names().size(), 5u);
}

TEST_P(WebUsersTest, ANewPasswordOrADeletionEndsOnlyThatUsersSessions) {
  Add("Ann");
  Add("bob");
  // The three sessions are created under different spellings. The first two belong to Ann and the
  // third to bob.
  Session(std::string(64, 'a'), "ann");
  Session(std::string(64, 'b'), "ANN");
  Session(std::string(64, 'c'), "Bob");

  bool found = false;
  std::string error;
  const std::string newHash = Hash("battery staple");
  // A new password for Ann, given in any spelling, ends both of her sessions and leaves bob's
  // session 'c' in place.
  ASSERT_TRUE(SetWebUserPassword(kSharedConnectionName, "aNn", newHash, found, error)) << error;
  EXPECT_TRUE(found);
  EXPECT_FALSE(HasSession(std::string(64, 'a')));
  EXPECT_FALSE(HasSession(std::string(64, 'b')));
  EXPECT_TRUE(HasSession(std::string(64, 'c')));
  WebUserRow user;
  ASSERT_TRUE(FindWebUser(kSharedConnectionName, "Ann", found, user, error)) << error;
  EXPECT_TRUE(VerifyPassword("battery staple", user.PasswordHash));
  EXPECT_FALSE(VerifyPassword("correct horse", user.PasswordHash));

  EXPECT_FALSE(SetWebUserPassword(kSharedConnectionName, "Ann", "battery staple", found, error));
  EXPECT_EQ(error, "SetWebUserPassword exception: the password must be given as its argon2id hash");
  // An unknown user is not an error; found comes back false.
  ASSERT_TRUE(SetWebUserPassword(kSharedConnectionName, "nobody", newHash, found, error)) << error;
  EXPECT_FALSE(found);

  Session(std::string(64, 'd'), "Ann");
  // Deleting bob ends his remaining session 'c' and leaves Ann's new session 'd' in place.
  ASSERT_TRUE(DeleteWebUser(kSharedConnectionName, "BOB", found, error)) << error;
  EXPECT_TRUE(found);
  EXPECT_FALSE(HasSession(std::string(64, 'c')));
  EXPECT_TRUE(HasSession(std::string(64, 'd')));
  EXPECT_EQ(Names(), std::vector<std::string>{"Ann:viewer"});
  ASSERT_TRUE(DeleteWebUser(kSharedConnectionName, "bob", found, error)) << error;
  EXPECT_FALSE(found);
  // A deleted user gets no new session.
  EXPECT_FALSE(CreateWebSession(kSharedConnectionName, std::string(64, 'e'), "bob", 1, error));
  EXPECT_EQ(error, "CreateWebSession exception: there is no user named \"bob\"");
}

TEST_P(WebUsersTest, ATokenIsFoundByItsHashUntilReplacedOrRevoked) {
  Add("Ann");
  Add("bob");
  std::string first, second, error;
  ASSERT_TRUE(NewSecretToken(first, error)) << error;
  ASSERT_TRUE(NewSecretToken(second, error)) << error;
  bool found = false;
  ASSERT_TRUE(SetWebUserToken(kSharedConnectionName, "ann", SecretTokenHash(first), found, error))
      << error;
  EXPECT_TRUE(found);

  // Looks up the user who owns a token hash and returns their name, or "-" when no user owns it.
  const auto userOf = [&](const std::string& tokenHash) {
    bool found = false;
    WebUserRow user;
    std::string error;
    EXPECT_TRUE(FindWebUserByToken(kSharedConnectionName, tokenHash, found, user, error)) << error;
    return found ? user.UserName : std::string("-");
  };
  EXPECT_EQ(userOf(SecretTokenHash(first)), "Ann");
  EXPECT_EQ(userOf(SecretTokenHash(second)), "-");
  EXPECT_EQ(userOf(first), "-") << "the token itself is not what is stored";
  EXPECT_EQ(userOf(""), "-") << "users without a token are not found by an empty one";
  std::string upper = SecretTokenHash(first);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The match is exact, so the hash written in uppercase hex finds nobody.
  EXPECT_EQ(userOf(upper), "-");

  // A new token replaces the old one.
  ASSERT_TRUE(SetWebUserToken(kSharedConnectionName, "Ann", SecretTokenHash(second), found, error))
      << error;
  EXPECT_EQ(userOf(SecretTokenHash(first)), "-");
  EXPECT_EQ(userOf(SecretTokenHash(second)), "Ann");
  // An empty token hash revokes the token, and found still reports that the user exists.
  ASSERT_TRUE(SetWebUserToken(kSharedConnectionName, "Ann", "", found, error)) << error;
  EXPECT_TRUE(found);
  EXPECT_EQ(userOf(SecretTokenHash(second)), "-");

  // A raw token is refused, because only a 64-hex SHA-256 is accepted.
  EXPECT_FALSE(SetWebUserToken(kSharedConnectionName, "Ann", first, found, error));
  EXPECT_EQ(error, "SetWebUserToken exception: the token must be given as its SHA-256 in hex");
  ASSERT_TRUE(
      SetWebUserToken(kSharedConnectionName, "nobody", SecretTokenHash(first), found, error))
      << error;
  EXPECT_FALSE(found);
}

TEST_P(WebUsersTest, ALoginTimeIsRecordedOnAPrivateConnectionAndSeenOnTheShared) {
  Add("Ann");
  auto web = Private();
  bool found = false;
  std::string error;
  // The login time written through the private connection is what the shared connection reads back
  // below, and the name "ANN" matches Ann in any case.
  ASSERT_TRUE(RecordWebUserLogin(web->Name(), "ANN", 1'712'345'678'901, found, error)) << error;
  EXPECT_TRUE(found);
  ASSERT_TRUE(RecordWebUserLogin(web->Name(), "nobody", 5, found, error)) << error;
  EXPECT_FALSE(found);
  std::vector<WebUserRow> users;
  ASSERT_TRUE(SelectWebUsers(kSharedConnectionName, users, error)) << error;
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].LastLoginMs, 1'712'345'678'901);
  // A listing returns users with PasswordHash left empty, so listing users does not read their
  // secrets.
  EXPECT_EQ(users[0].PasswordHash, "") << "a listing reads no secret";
}

}  // namespace
}  // namespace vistrelon
