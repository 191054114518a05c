// vistrelon-cli user: the web server's users managed as an administrator would, in a home of its
// own; what the tool stored is read back through the data layer's own operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "data/engine/AdsConnection.h"
#include "data/engine/AdsDatabase.h"
#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"
#include "data/users/WebSessions.h"
#include "data/users/WebUsers.h"
#include "support/TestSupport.h"

namespace {

// The one password most tests store; it is longer than the eight-character minimum, so add accepts
// it, and it is distinctive enough that finding it in output or on disk would be meaningful.
constexpr const char* kPassword = "Tr0ub4dor&3 horse";

// Each test gets a fresh temporary home, so the tool starts without a database; the fixture's own
// connection to it is opened lazily, after the tool has run, and closed in TearDown.
class UserCommandsTest : public ::testing::Test {
 protected:
  // Runs the tool in the test's home (local time: UTC); `input` is its standard input.
  int Cli(const std::vector<std::string>& args, std::string& output,
          const std::string& input = "") {
    // env sets TZ only for the child process, so last-login times printed by list come out in UTC
    // whatever the machine's zone is.
    std::vector<std::string> command = {"env", "TZ=UTC", buildpaths::Cli()};
    command.insert(command.end(), args.begin(), args.end());
    const int status =
        testsupport::RunWithInput(testsupport::InHome(home_.Path(), command), input, output);
    // Every run's output is appended here, failed runs included, so a test can later check that no
    // password was ever printed.
    said_ += output;
    return status;
  }
  // For runs that must succeed: a nonzero status is reported with the output, but the test goes on
  // and the output is returned for comparison.
  std::string Ok(const std::vector<std::string>& args, const std::string& input = "") {
    std::string out;
    EXPECT_EQ(Cli(args, out, input), 0) << out;
    return out;
  }
  // The home's database, opened beside the tool as the web server opens it.
  const std::string& Db() {
    // Connects on first use and keeps the connection in db_ for later calls; Find and HasSession
    // go through here, so the first lookup after the tool has run is what opens it.
    if (!db_) {
      std::string error;
      EXPECT_TRUE(vistrelon::ADS_Connect(home_.Path() + "Data", db_, error, false)) << error;
    }
    return db_->Name();
  }
  void TearDown() override {
    // Only a connection that Db actually opened is closed.
    if (db_) vistrelon::ADS_Disconnect(db_);
  }
  // A failed lookup or a missing name fails the test without stopping it, and a default row is
  // returned.
  vistrelon::WebUserRow Find(const std::string& name) {
    vistrelon::WebUserRow user;
    bool found = false;
    std::string error;
    EXPECT_TRUE(vistrelon::FindWebUser(Db(), name, found, user, error)) << error;
    EXPECT_TRUE(found) << name;
    return user;
  }
  // Sessions are looked up by token hash, the key the tests create them under.
  bool HasSession(const std::string& hash) {
    bool found = false;
    vistrelon::WebSessionRow row;
    std::string error;
    EXPECT_TRUE(vistrelon::FindWebSession(Db(), hash, found, row, error)) << error;
    return found;
  }
  // Every file of the home as one text: the database, its journal, the error log.
  std::string EverythingStored() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.Path()))
      if (entry.is_regular_file()) all += testsupport::ReadFile(entry.path().string());
    return all;
  }

  testsupport::TempDir home_;
  std::unique_ptr<vistrelon::AdsConnection> db_;
  std::string said_;  // everything the tool printed in the test
};

TEST_F(UserCommandsTest, UsersAreAddedOnceInAnyCaseAndListed) {
  // A fresh home lists nothing, and list still exits with 0.
  EXPECT_EQ(Ok({"user", "list"}), "");
  // Only the first line of standard input is taken as the password; the second line is ignored.
  // The role given is echoed back.
  EXPECT_EQ(Ok({"user", "add", "Ann", "--role", "admin", "--password-stdin"},
               std::string(kPassword) + "\nsecond line\n"),
            "user Ann added (admin)\n");
  // The whole "\r\n" is stripped: bob's password verifies later without a carriage return. Without
  // --role a user becomes a viewer.
  EXPECT_EQ(Ok({"user", "add", "bob", "--password-stdin"}, "bobs password\r\n"),
            "user bob added (viewer)\n");
  // Any casing of an existing name is refused with status 1, and the message quotes the name as
  // stored, not as typed.
  for (const char* again : {"Ann", "ann", "ANN"}) {
    std::string out;
    EXPECT_EQ(Cli({"user", "add", again, "--password-stdin"}, out, "another password\n"), 1);
    EXPECT_EQ(out, "vistrelon-cli user: a user named \"Ann\" exists already\n") << again;
  }
  // Lookups in another case still find the rows, and the stored hashes verify the passwords that
  // were given on standard input.
  EXPECT_TRUE(vistrelon::VerifyPassword(kPassword, Find("ann").PasswordHash));
  EXPECT_TRUE(vistrelon::VerifyPassword("bobs password", Find("BOB").PasswordHash));

  bool found = false;
  std::string error;
  // Records bob's login directly through the data layer; the stamp is in milliseconds.
  ASSERT_TRUE(vistrelon::RecordWebUserLogin(Db(), "bob", 1'712'345'678'901, found, error)) << error;
  // list prints name, role and last login separated by tabs: "never" without a login, otherwise
  // the stamp to the second in UTC, with its 901 milliseconds dropped.
  EXPECT_EQ(Ok({"user", "list"}), "Ann\tadmin\tnever\nbob\tviewer\t2024-04-05 19:34:38\n");
}

TEST_F(UserCommandsTest, APasswordIsNeverTakenFromTheCommandLineNorShownNorStored) {
  // Each case must be refused: status 2 for an argument error, 1 for a bad password read from
  // input; says is a substring the output must contain.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string says;
  } const cases[] = {
      {{"user", "add", "ann", "--password", kPassword}, "", 2, "never taken from the command line"},
      {{"user", "add", "ann", std::string("--password=") + kPassword},
       "",
       2,
       "never taken from the command line"},
      {{"user", "add", "ann", "--password-stdin", kPassword},
       "",
       2,
       "unexpected argument after the name"},
      {{"user", "password", "ann", kPassword}, "", 2, "unexpected argument after the name"},
      {{"user", "delete", "ann", std::string("--password=") + kPassword},
       "",
       2,
       "never taken from the command line"},
      {{"user", "token", "ann", std::string("-") + kPassword},
       "",
       2,
       "unexpected argument after the name"},
      {{"user", "add", "ann"}, std::string(kPassword) + "\n", 2, "add needs --password-stdin"},
      {{"user", "add", "ann", "--password-stdin"}, "", 1, "no password on standard input"},
      {{"user", "add", "ann", "--password-stdin"}, "\n", 1, "the password is too short"},
      {{"user", "add", "ann", "--password-stdin"},
       "1234567\n",
       1,
       "the password is too short: it needs at least 8 characters"},
      // Seven characters of two bytes each.
      {{"user", "add", "ann", "--password-stdin"},
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n",
       1,
       "too short"},
  };
  // These outputs also go into said_, so the leak checks at the end cover the refusals too,
  // including arguments that carried the password.
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Cli(c.args, out, c.input), c.status) << c.args.back() << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  // No refused run created a user, including those that got past argument parsing and failed on
  // the password.
  EXPECT_EQ(Ok({"user", "list"}), "") << "nothing was added";

  Ok({"user", "add", "ann", "--password-stdin"}, std::string(kPassword) + "\n");
  const std::string second = "a second secret";
  // A new password replaces the stored hash.
  Ok({"user", "password", "ann", "--password-stdin"}, second + "\n");
  EXPECT_TRUE(vistrelon::VerifyPassword(second, Find("ann").PasswordHash));
  std::string out;
  // A too-short new password fails with status 1 and leaves the previous hash in place.
  EXPECT_EQ(Cli({"user", "password", "ann", "--password-stdin"}, out, "short\n"), 1);
  EXPECT_TRUE(vistrelon::VerifyPassword(second, Find("ann").PasswordHash)) << "left as it was";

  // Neither password appears anywhere in what the tool printed across every run above.
  EXPECT_EQ(said_.find(kPassword), std::string::npos) << said_;
  EXPECT_EQ(said_.find(second), std::string::npos) << said_;
  // The fixture's connection is closed before the files are read raw.
  if (db_) vistrelon::ADS_Disconnect(db_);
  const std::string stored = EverythingStored();
  // Finding the Argon2id prefix shows the scan reaches the stored hashes, so the absence of the
  // plaintexts below means something.
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos) << "the hashes are in the database";
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
  EXPECT_EQ(stored.find(second), std::string::npos);
}

TEST_F(UserCommandsTest, ANewPasswordOrADeletionEndsThatUsersSessions) {
  Ok({"user", "add", "Ann", "--password-stdin"}, std::string(kPassword) + "\n");
  Ok({"user", "add", "bob", "--password-stdin"}, std::string(kPassword) + "\n");
  // Sessions are keyed by the hash of a token; the token strings here only serve as labels.
  const std::string annSession = vistrelon::SecretTokenHash("ann's"),
                    bobSession = vistrelon::SecretTokenHash("bob's");
  std::string error;
  ASSERT_TRUE(vistrelon::CreateWebSession(Db(), annSession, "ann", 1, error)) << error;
  ASSERT_TRUE(vistrelon::CreateWebSession(Db(), bobSession, "bob", 1, error)) << error;

  // Reached with "ANN", password reports the name as stored and ends only that user's sessions;
  // bob's session survives.
  EXPECT_EQ(Ok({"user", "password", "ANN", "--password-stdin"}, "a new password\n"),
            "password of Ann changed; its web sessions are ended\n");
  EXPECT_FALSE(HasSession(annSession));
  EXPECT_TRUE(HasSession(bobSession));

  // delete needs no password input and also ends bob's sessions.
  EXPECT_EQ(Ok({"user", "delete", "bob"}), "user bob deleted\n");
  EXPECT_FALSE(HasSession(bobSession));
  // Ann is a viewer because no --role was given when she was added.
  EXPECT_EQ(Ok({"user", "list"}), "Ann\tviewer\tnever\n");

  // Once bob is gone, every command naming him fails with status 1 and the same message.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"user", "delete", "bob"},
        std::vector<std::string>{"user", "token", "bob"},
        std::vector<std::string>{"user", "token", "bob", "--revoke"}}) {
    std::string out;
    EXPECT_EQ(Cli(args, out), 1) << args[1];
    EXPECT_EQ(out, "vistrelon-cli user: there is no user named \"bob\"\n");
  }
  std::string out;
  EXPECT_EQ(Cli({"user", "password", "bob", "--password-stdin"}, out, "a new password\n"), 1);
  EXPECT_EQ(out, "vistrelon-cli user: there is no user named \"bob\"\n");
}

TEST_F(UserCommandsTest, ATokenIsShownOnceKeptAsItsHashReplacedAndRevoked) {
  Ok({"user", "add", "Ann", "--password-stdin"}, std::string(kPassword) + "\n");
  // token must print exactly the token followed by one newline, kSecretTokenCharacters + 1 bytes;
  // the newline is then cut off.
  const auto tokenOf = [&](const std::string& printed) {
    EXPECT_EQ(printed.size(), vistrelon::kSecretTokenCharacters + 1) << printed;
    return printed.substr(0, printed.size() - 1);
  };
  // Finds a token's owner by hashing the token first; "-" means no user holds it.
  const auto userOf = [&](const std::string& token) {
    bool found = false;
    vistrelon::WebUserRow user;
    std::string error;
    EXPECT_TRUE(
        vistrelon::FindWebUserByToken(Db(), vistrelon::SecretTokenHash(token), found, user, error))
        << error;
    return found ? user.UserName : std::string("-");
  };
  const std::string first = tokenOf(Ok({"user", "token", "ann"}));
  EXPECT_EQ(userOf(first), "Ann");
  // The user row keeps only the token's hash.
  EXPECT_EQ(Find("Ann").TokenHash, vistrelon::SecretTokenHash(first));

  // Issuing a token again replaces the old one: the first token then finds no one.
  const std::string second = tokenOf(Ok({"user", "token", "ANN"}));
  EXPECT_NE(second, first);
  EXPECT_EQ(userOf(first), "-");
  EXPECT_EQ(userOf(second), "Ann");

  // --revoke leaves the stored hash as an empty string, and the last token stops working.
  EXPECT_EQ(Ok({"user", "token", "Ann", "--revoke"}), "the API token of Ann is revoked\n");
  EXPECT_EQ(userOf(second), "-");
  EXPECT_EQ(Find("Ann").TokenHash, "");
  if (db_) vistrelon::ADS_Disconnect(db_);
  // Neither plaintext token appears in any stored file.
  const std::string stored = EverythingStored();
  EXPECT_EQ(stored.find(first), std::string::npos);
  EXPECT_EQ(stored.find(second), std::string::npos);
}

TEST_F(UserCommandsTest, UsageErrorsSayWhatAndChangeNothing) {
  // Each case is a usage error: status 2, output starting with the prefix and the reason, plus the
  // usage line.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } const cases[] = {
      {{"user"}, "say what: add, list, password, delete or token"},
      {{"user", "rename", "ann"}, "unknown user command \"rename\""},
      {{"user", "list", "all"}, "list takes no argument"},
      {{"user", "add"}, "add needs a user name"},
      {{"user", "add", "--password-stdin"}, "add needs a user name"},
      {{"user", "delete", " ann"}, "a user name cannot begin or end with a blank"},
      {{"user", "add", std::string(65, 'a'), "--password-stdin"},
       "a user name has at most 64 characters"},
      {{"user", "token", "a\x01n"}, "a user name cannot hold control characters"},
      {{"user", "add", "ann", "--role", "root", "--password-stdin"},
       "--role is admin or viewer, not \"root\""},
      {{"user", "add", "ann", "--password-stdin", "--role"}, "--role needs a value"},
      {{"user", "delete", "ann", "--revoke"}, "unexpected argument \"--revoke\""},
      {{"user", "token", "ann", "--role", "admin"}, "unexpected argument \"--role\""},
  };
  for (const auto& c : cases) {
    std::string out;
    // A valid password is always on standard input, so a case can only fail on its arguments.
    EXPECT_EQ(Cli(c.args, out, std::string(kPassword) + "\n"), 2) << c.says;
    // rfind at position 0 is a starts-with check.
    EXPECT_EQ(out.rfind("vistrelon-cli user: " + c.says, 0), 0u) << out;
    EXPECT_NE(out.find("usage: vistrelon-cli user ..."), std::string::npos) << out;
  }
  // Every case was rejected before any database work, so the home never gained a Data folder.
  EXPECT_FALSE(std::filesystem::exists(home_.Path() + "Data")) << "no database was opened";
}

}  // namespace
