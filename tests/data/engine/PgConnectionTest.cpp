// The PostgreSQL connection against a real server that each test suite starts for itself.
#include "data/engine/PgConnection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/engine/PgPasswordFile.h"
#include "support/PostgresServer.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::PostgresServer;
using Clock = std::chrono::steady_clock;

// Passed with each server check to SKIP_WITHOUT_PEER.
constexpr const char* kPeer = "PostgreSQL 15 server (Debian package postgresql)";
// Every error from PgConnection begins with this text, which the tests check with rfind(kPrefix,
// 0) == 0.
constexpr const char* kPrefix = "PgConnection exception: ";

// Every test reads the password file of its own folder (none unless it writes one), never the
// developer's ~/.pgpass.
class PgTest : public ::testing::Test {
 protected:
  std::string PasswordFile() const { return folder_.Path() + "pgpass"; }
  // Truncates any earlier content; the ASSERT inside this void helper ends only the helper on
  // failure.
  void WritePasswordFile(const std::string& content, mode_t mode) {
    std::ofstream(PasswordFile(), std::ios::trunc) << content;
    ASSERT_EQ(::chmod(PasswordFile().c_str(), mode), 0);
  }

  testsupport::TempDir folder_;
  // Declared after folder_ so that folder_ is built first, since members are initialized in
  // declaration order and this initializer calls folder_.Path().
  testsupport::ScopedEnv passfile_{"PGPASSFILE", folder_.Path() + "pgpass"};
};

// One server without passwords for the tests that only need a connection.
class PgConnectionTest : public PgTest {
 protected:
  // One server serves the whole suite; a failed start is kept as text instead of thrown, so each
  // test fails with its message, and without PostgreSQL server_ stays null.
  static void SetUpTestSuite() {
    if (!testsupport::HavePostgres()) return;
    try {
      server_ = std::make_unique<PostgresServer>();
    } catch (const std::exception& e) {
      startError_ = e.what();
    }
  }
  // Clearing the error lets a repeated run of the suite start clean.
  static void TearDownTestSuite() {
    server_.reset();
    startError_.clear();
  }
  void SetUp() override {
    // Checked before the skip, so a server that failed to start fails each test instead of
    // skipping it.
    ASSERT_EQ(startError_, "");
    SKIP_WITHOUT_PEER(server_ != nullptr, kPeer);
  }

  static std::unique_ptr<PostgresServer> server_;
  static std::string startError_;
};
std::unique_ptr<PostgresServer> PgConnectionTest::server_;
std::string PgConnectionTest::startError_;

// Values are sent as parameters apart from the statement text: quotes, a text shaped like injected
// SQL, placeholders, an empty text, UTF-8 and a 10000-character text.
TEST_F(PgConnectionTest, ParametersReachTheServerAndComeBackUnchanged) {
  PgConnection db;
  std::string error;
  ASSERT_TRUE(db.Open(server_->Url("sslmode=disable"), error)) << error;
  EXPECT_TRUE(db.IsOpen());
  PgRows rows;
  ASSERT_TRUE(db.Exec("CREATE TEMP TABLE note (n integer, body text)", {}, rows, error)) << error;
  // A statement without a result leaves no rows.
  EXPECT_TRUE(rows.rows.empty());

  const std::vector<std::string> values = {
      "it's",
      "'); DROP TABLE note; --",
      "a;b;c",
      "\"double\" and \\backslash\\",
      "$1 $2",
      "",
      "caf\xc3\xa9 \xe2\x82\xac",
      std::string(10000, 'x'),
  };
  // n keeps the insertion order for the ORDER BY below.
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_TRUE(db.Exec("INSERT INTO note (n, body) VALUES ($1, $2)",
                        {std::to_string(i), values[i]}, rows, error))
        << error;

  ASSERT_TRUE(db.Exec("SELECT body, length(body) AS chars FROM note ORDER BY n", {}, rows, error))
      << error;
  EXPECT_EQ(rows.columns, (std::vector<std::string>{"body", "chars"}));
  ASSERT_EQ(rows.rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(rows.rows[i][0], values[i]) << "row " << i;
    EXPECT_EQ(rows.rows[i][0].empty(), rows.rows[i][1] == "0") << "row " << i;
  }
  // A value equal to a stored one finds exactly that row.
  ASSERT_TRUE(db.Exec("SELECT n FROM note WHERE body = $1", {values[1]}, rows, error)) << error;
  // values[1] is the text shaped like injected SQL; matching only row 1 shows it was compared as a
  // plain value.
  EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST_F(PgConnectionTest, AFailedStatementIsReportedAndTheConnectionGoesOn) {
  PgConnection db;
  std::string error;
  PgRows rows;
  // Exec before Open fails without reaching any server.
  EXPECT_FALSE(db.Exec("SELECT 1", {}, rows, error));
  EXPECT_EQ(error, std::string(kPrefix) + "the connection is not open");

  ASSERT_TRUE(db.Open(server_->Url(), error)) << error;
  // Preset rows show that a failed Exec leaves them untouched.
  rows.rows = {{"kept"}};
  error.clear();
  EXPECT_FALSE(db.Exec("SELEC 1", {}, rows, error));
  EXPECT_EQ(error.rfind(kPrefix, 0), 0u) << error;
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
  // The server's message is kept on one line.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"kept"}}));

  error.clear();
  // The parameter is only cast, so "12; DROP" fails as bad integer input.
  EXPECT_FALSE(db.Exec("SELECT $1::integer", {"12; DROP"}, rows, error));
  EXPECT_NE(error.find("invalid input syntax for type integer"), std::string::npos) << error;

  // After three failures the same connection still runs statements, and a NULL reads as "".
  ASSERT_TRUE(db.Exec("SELECT $1::integer + 1, NULL", {"41"}, rows, error)) << error;
  EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"42", ""}}));
}

TEST_F(PgConnectionTest, KeepalivesAndConnectTimeoutApplyUnlessTheUrlSetsItsOwn) {
  struct Case {
    std::string query;
    std::string idle, interval, count, timeout;
  };
  // Without a query the defaults are idle 5, interval 2, count 3, timeout 10; the second URL sets
  // idle and timeout, and the other two keep the defaults.
  const std::vector<Case> cases = {
      {"", "5", "2", "3", "10"},
      {"keepalives_idle=30&connect_timeout=4", "30", "2", "3", "4"},
  };
  for (const auto& c : cases) {
    PgConnection db;
    std::string error;
    ASSERT_TRUE(db.Open(server_->Url(c.query), error)) << error;
    EXPECT_EQ(db.Setting("keepalives"), "1") << c.query;
    EXPECT_EQ(db.Setting("keepalives_idle"), c.idle) << c.query;
    EXPECT_EQ(db.Setting("keepalives_interval"), c.interval) << c.query;
    EXPECT_EQ(db.Setting("keepalives_count"), c.count) << c.query;
    EXPECT_EQ(db.Setting("connect_timeout"), c.timeout) << c.query;
    EXPECT_EQ(db.Setting("port"), std::to_string(server_->Port())) << c.query;
  }
}

// A server that is not there, and one that takes the connection and never answers: both end
// with a clear error, the second after the connect timeout rather than never.
TEST_F(PgTest, AServerThatIsNotThereOrSilentFailsWithinTheConnectTimeout) {
  SKIP_WITHOUT_PEER(testsupport::HavePostgres(), kPeer);
  const testsupport::ReservedPort nobodyListens;
  const testsupport::SilentPeer silent;
  struct Case {
    std::string url;
    std::string says;
    // The silent case must take at least 9 seconds, just under the default connect timeout of 10
    // seen above.
    std::chrono::seconds atLeast;
  };
  const std::string host = "postgresql://vistrelon@127.0.0.1:";
  const std::vector<Case> cases = {
      {host + nobodyListens.Text() + "/vistrelon", "Connection refused", std::chrono::seconds(0)},
      {host + std::to_string(silent.Port()) + "/vistrelon", "timeout expired",
       std::chrono::seconds(9)},
  };
  for (const auto& c : cases) {
    PgConnection db;
    std::string error;
    const auto start = Clock::now();
    EXPECT_FALSE(db.Open(c.url, error));
    const auto took = Clock::now() - start;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(error.rfind(kPrefix, 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_GE(took, c.atLeast) << error;
    // The upper bound shows the silent peer does not hold the attempt forever.
    EXPECT_LT(took, std::chrono::seconds(60)) << error;
  }
}

TEST_F(PgTest, AUrlWithAPasswordIsRefusedBeforeAnyConnection) {
  // The silent peer would hold a connection attempt for the whole connect timeout.
  const testsupport::SilentPeer silent;
  const std::string at = "127.0.0.1:" + std::to_string(silent.Port());
  // A password in the user part, an empty one after the colon, a password parameter and a
  // percent-encoded parameter name that decodes to password.
  const std::vector<std::string> refused = {
      "postgresql://vistrelon:hunter2@" + at + "/vistrelon",
      "postgres://vistrelon:@" + at + "/vistrelon",
      "postgresql://vistrelon@" + at + "/vistrelon?sslmode=disable&password=hunter2",
      "postgresql://" + at + "/vistrelon?pass%77ord=hunter2",
  };
  for (const auto& url : refused) {
    EXPECT_TRUE(PgConnection::UrlCarriesPassword(url)) << url;
    PgConnection db;
    std::string error;
    const auto start = Clock::now();
    EXPECT_FALSE(db.Open(url, error)) << url;
    // Under 5 seconds against the silent peer shows no connection was tried.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << url;
    EXPECT_EQ(error, std::string(kPrefix) +
                         "the URL carries a password; the password belongs in the password file "
                         "(PGPASSFILE or ~/.pgpass, mode 0600), not in the URL")
        << url;
    // The message never repeats the password.
    EXPECT_EQ(error.find("hunter2"), std::string::npos);
  }
  // No password, an IPv6 host and a passfile parameter are all allowed.
  for (const std::string& url : {"postgresql://vistrelon@" + at + "/vistrelon?sslmode=require",
                                 std::string("postgresql://[::1]:5432/db"),
                                 std::string("postgresql://user@host/db?passfile=/x")})
    EXPECT_FALSE(PgConnection::UrlCarriesPassword(url)) << url;

  // Only URLs: a key=value text could carry anything.
  PgConnection db;
  std::string error;
  // A key=value text is refused before it is read.
  EXPECT_FALSE(db.Open("host=127.0.0.1 password=hunter2", error));
  EXPECT_EQ(error, std::string(kPrefix) + "the database URL must begin with postgresql://");
  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"postgresql://127.0.0.1/db?nosuchoption=1",
       "the database URL cannot be read: invalid URI query parameter: \"nosuchoption\""},
      {"postgresql://127.0.0.1:notaport/db", "invalid integer value \"notaport\""},
  };
  for (const auto& [url, says] : unreadable) {
    EXPECT_FALSE(db.Open(url, error)) << url;
    EXPECT_NE(error.find(says), std::string::npos) << error;
  }
}

TEST_F(PgTest, ThePasswordComesFromAPrivatePasswordFileOnly) {
  SKIP_WITHOUT_PEER(testsupport::HavePostgres(), kPeer);
  // Quote and comment marks show the password is passed as data, not as SQL.
  const std::string password = "s3cret'; --";
  PostgresServer server(PostgresServer::Login::password, password);
  // A password-file line is host:port:database:user: with the password appended.
  const std::string entry = "127.0.0.1:" + std::to_string(server.Port()) + ":vistrelon:vistrelon:";
  struct Case {
    const char* what;
    std::string content;  // empty: no password file
    mode_t mode;
    bool opens;
    std::string says;
  };
  const std::string modeMessage = "the password file " + PasswordFile() + " has mode ";
  // 0600 and 0400 open; 0644 and 0640 are refused before any connection, with the mode written in
  // octal.
  const std::vector<Case> cases = {
      {"private file", entry + password + "\n", 0600, true, ""},
      {"owner read only", entry + password + "\n", 0400, true, ""},
      {"readable by all", entry + password + "\n", 0644, false,
       modeMessage + "0644; it must be readable by its owner only (chmod 600)"},
      {"readable by the group", entry + password + "\n", 0640, false,
       modeMessage + "0640; it must be readable by its owner only (chmod 600)"},
      {"wrong password", entry + "guess\n", 0600, false, "password authentication failed"},
      {"no password file", "", 0, false, "no password supplied"},
  };
  for (const auto& c : cases) {
    // Removed before each case so the file of an earlier case does not stay.
    std::filesystem::remove(PasswordFile());
    if (!c.content.empty()) WritePasswordFile(c.content, c.mode);
    PgConnection db;
    std::string error;
    EXPECT_EQ(db.Open(server.Url(), error), c.opens) << c.what << ": " << error;
    if (c.opens) {
      PgRows rows;
      ASSERT_TRUE(db.Exec("SELECT current_user", {}, rows, error)) << error;
      EXPECT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"vistrelon"}})) << c.what;
    } else {
      EXPECT_EQ(error.rfind(kPrefix, 0), 0u) << c.what << ": " << error;
      EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
      // No error, not even a failed login, quotes the password.
      EXPECT_EQ(error.find("s3cret"), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST_F(PgTest, ThePasswordFileIsTheOneLibpqWouldRead) {
  const testsupport::ScopedEnv home("HOME", folder_.Path() + "home");
  std::filesystem::create_directory(folder_.Path() + "home");
  std::filesystem::create_directory(folder_.Path() + "folder");
  {
    // With PGPASSFILE empty, the name falls back to .pgpass in HOME, and a name given as argument
    // wins over both.
    const testsupport::ScopedEnv unset("PGPASSFILE", "");
    EXPECT_EQ(PgPasswordFileName(), folder_.Path() + "home/.pgpass");
    EXPECT_EQ(PgPasswordFileName("/given/by/url"), "/given/by/url");
  }
  EXPECT_EQ(PgPasswordFileName(), PasswordFile());

  struct Case {
    const char* what;
    std::string passfile;
    std::string problem;
  };
  // Mode 0604 lets others read the file.
  WritePasswordFile("*:*:*:*:x\n", 0604);
  // A missing file or folder is no problem, a folder is; an empty name checks the PGPASSFILE file.
  const std::vector<Case> cases = {
      {"missing", folder_.Path() + "none", ""},
      {"missing folder", folder_.Path() + "none/pgpass", ""},
      {"a folder", folder_.Path() + "folder",
       "the password file " + folder_.Path() + "folder is not a plain file"},
      {"readable by others", "",
       "the password file " + PasswordFile() +
           " has mode 0604; it must be readable by its owner only (chmod 600)"},
  };
  for (const auto& c : cases) EXPECT_EQ(PasswordFileProblem(c.passfile), c.problem) << c.what;
  ASSERT_EQ(::chmod(PasswordFile().c_str(), 0600), 0);
  // After chmod 600 the default file shows no problem.
  EXPECT_EQ(PasswordFileProblem(), "");

  // A file named by the URL is the one checked.
  PgConnection db;
  std::string error;
  ASSERT_EQ(::chmod(PasswordFile().c_str(), 0666), 0);
  // The file named by passfile= is checked before connecting, so the unused port 1 is never
  // reached.
  EXPECT_FALSE(db.Open("postgresql://127.0.0.1:1/db?passfile=" + PasswordFile(), error));
  EXPECT_NE(error.find("has mode 0666"), std::string::npos) << error;
}

}  // namespace
}  // namespace vistrelon
