// The web server's sessions on both engines: kept by the hash of their id, touched as they are
// used, ended by idle and by absolute age as the caller sets them.
#include "data/users/WebSessions.h"

#include <gtest/gtest.h>

#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"
#include "data/users/WebUsers.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// The times are in milliseconds. kNow is a fixed clock value passed in explicitly, because the
// session functions take the current time as an argument.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kNow = 1'712'345'678'000;

class WebSessionsTestFixture : public DataTest {
 protected:
  // Adds the user Ann, because a session can only be created for a user who exists.
  void SetUp() override {
    DataTest::SetUp();
    WebUserRow user;
    user.UserName = "Ann";
    user.Role = kRoleViewer;
    std::string error;
    ASSERT_TRUE(HashPassword("correct horse", user.PasswordHash, error)) << error;
    bool taken = false;
    ASSERT_TRUE(AddWebUser(kSharedConnectionName, user, taken, error)) << error;
  }
  // Each case name is hashed into its own distinct 64-hex session key.
  static std::string Id(const std::string& name) { return SecretTokenHash(name); }
  // Returns, in input order, the names whose session can still be found.
  std::vector<std::string> Remaining(const std::vector<std::string>& names) {
    std::vector<std::string> left;
    for (const auto& name : names) {
      bool found = false;
      WebSessionRow row;
      std::string error;
      EXPECT_TRUE(FindWebSession(kSharedConnectionName, Id(name), found, row, error)) << error;
      if (found) left.push_back(name);
    }
    return left;
  }
};
using WebSessionsTest = OnBackend<WebSessionsTestFixture>;
RUN_ON_BOTH_BACKENDS(WebSessionsTest);

TEST_P(WebSessionsTest, ASessionIsFoundByItsHashAndTouched) {
  std::string id, error;
  ASSERT_TRUE(NewSecretToken(id, error)) << error;
  // The session is created for "ANN", but the row below carries "Ann". The user name is matched in
  // any case, and the user's stored spelling is the one kept.
  ASSERT_TRUE(CreateWebSession(kSharedConnectionName, SecretTokenHash(id), "ANN", kNow, error))
      << error;
  bool found = false;
  WebSessionRow row;
  ASSERT_TRUE(FindWebSession(kSharedConnectionName, SecretTokenHash(id), found, row, error))
      << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(row.SessionHash, SecretTokenHash(id));
  EXPECT_EQ(row.UserName, "Ann") << "the user's own spelling";
  EXPECT_EQ(row.CreatedMs, kNow);
  EXPECT_EQ(row.LastUsedMs, kNow);
  // Neither the raw id nor an empty string finds the session; only its hash does.
  ASSERT_TRUE(FindWebSession(kSharedConnectionName, id, found, row, error)) << error;
  EXPECT_FALSE(found) << "the id itself is not stored";
  ASSERT_TRUE(FindWebSession(kSharedConnectionName, "", found, row, error)) << error;
  EXPECT_FALSE(found);

  // Touching moves only LastUsedMs forward; CreatedMs stays as it was.
  ASSERT_TRUE(
      TouchWebSession(kSharedConnectionName, SecretTokenHash(id), kNow + kMinute, found, error))
      << error;
  EXPECT_TRUE(found);
  ASSERT_TRUE(FindWebSession(kSharedConnectionName, SecretTokenHash(id), found, row, error));
  EXPECT_EQ(row.LastUsedMs, kNow + kMinute);
  EXPECT_EQ(row.CreatedMs, kNow);

  // The same id twice is refused; a logout ends it, and a second one is no failure.
  EXPECT_FALSE(CreateWebSession(kSharedConnectionName, SecretTokenHash(id), "Ann", kNow, error));
  // The error text begins with the function name and "exception: ".
  EXPECT_EQ(error.rfind("CreateWebSession exception: ", 0), 0u) << error;
  ASSERT_TRUE(DeleteWebSession(kSharedConnectionName, SecretTokenHash(id), error)) << error;
  // Deleting a session that is already gone still succeeds.
  ASSERT_TRUE(DeleteWebSession(kSharedConnectionName, SecretTokenHash(id), error)) << error;
  // Touching a missing session succeeds and reports found as false.
  ASSERT_TRUE(TouchWebSession(kSharedConnectionName, SecretTokenHash(id), kNow, found, error));
  EXPECT_FALSE(found);
}

// Both limits are inclusive. A session idle for exactly 30 minutes is live, but one idle a
// millisecond longer is not. A session exactly 12 hours old is live, but at 12 hours plus 1 ms it
// ends even if it was used just now.
TEST_P(WebSessionsTest, SessionsEndByIdleAndByAbsoluteAge) {
  const std::int64_t idle = 30 * kMinute;
  const std::int64_t absolute = 12 * kHour;
  struct Case {
    const char* name;
    std::int64_t createdAgo;
    std::int64_t usedAgo;
    bool live;
  } cases[] = {
      {"fresh", 0, 0, true},
      {"idle at the limit", kHour, idle, true},
      {"idle past the limit", kHour, idle + 1, false},
      {"old and busy", absolute, 0, true},
      {"too old though busy", absolute + 1, 0, false},
      {"too old and idle", absolute + kHour, absolute + kHour, false},
  };
  std::vector<std::string> names, live;
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(
        CreateWebSession(kSharedConnectionName, Id(c.name), "Ann", kNow - c.createdAgo, error))
        << error;
    bool found = false;
    // Touching sets LastUsedMs to kNow - usedAgo. For the fresh case that equals the creation
    // time.
    ASSERT_TRUE(TouchWebSession(kSharedConnectionName, Id(c.name), kNow - c.usedAgo, found, error));
    WebSessionRow row;
    ASSERT_TRUE(FindWebSession(kSharedConnectionName, Id(c.name), found, row, error)) << error;
    // WebSessionLive judges the row alone, against the times it is given, without reading the
    // database.
    EXPECT_EQ(WebSessionLive(row, kNow, idle, absolute), c.live) << c.name;
    names.push_back(c.name);
    if (c.live) live.push_back(c.name);
  }
  std::int64_t deleted = 0;
  std::string error;
  // The bulk delete must remove exactly the sessions that WebSessionLive calls ended, here 3 of
  // the 6, and leave the rest.
  ASSERT_TRUE(DeleteExpiredWebSessions(kSharedConnectionName, kNow, idle, absolute, deleted, error))
      << error;
  EXPECT_EQ(deleted, static_cast<std::int64_t>(names.size() - live.size()));
  EXPECT_EQ(Remaining(names), live);

  // A user's sessions end together, whatever their age.
  ASSERT_TRUE(DeleteWebUserSessions(kSharedConnectionName, "aNN", deleted, error)) << error;
  EXPECT_EQ(deleted, static_cast<std::int64_t>(live.size()));
  EXPECT_EQ(Remaining(names), std::vector<std::string>{});
}

}  // namespace
}  // namespace vistrelon
