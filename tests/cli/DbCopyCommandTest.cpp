// vistrelon-cli db copy: a station's camera list moved between its data folder's file and a real
// PostgreSQL server, either way, run as a user would in homes of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "data/engine/AdsConnection.h"
#include "data/engine/AdsDatabase.h"
#include "data/users/PasswordHash.h"
#include "data/users/SecretToken.h"
#include "data/users/WebSessions.h"
#include "support/PostgresServer.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRecordings = 2345;  // more than a page of the copy, and many groups of rows

class DbCopyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PEER(testsupport::HavePostgres(),
                      "PostgreSQL 15 server (Debian package postgresql)");
    // This process reads the server too: never with a developer's password file.
    ::setenv("PGPASSFILE", (own_.Path() + "pgpass").c_str(), 1);
  }

  // One column of a statement on the database of the URL, read by this process.
  static std::vector<std::string> ServerColumn(const std::string& url, const std::string& sql) {
    std::unique_ptr<vistrelon::AdsConnection> c;
    std::string error;
    EXPECT_TRUE(vistrelon::ADS_ConnectUrl(url, c, error)) << error;
    std::unique_ptr<vistrelon::AdsQuery> q;
    std::int64_t count = 0;
    EXPECT_TRUE(c && vistrelon::ADS_SelectBound(c->Name(), sql, {}, {}, q, count, error)) << error;
    std::vector<std::string> values;
    for (q && (q->First(), true); q && !q->Eof(); q->Next())
      values.push_back(q->FieldByName(q->FieldNames()[0]));
    vistrelon::ADS_Disconnect(c);
    return values;
  }

  // Runs the tool in a home; libpq's password file is the home's, never a developer's.
  static int Cli(const testsupport::TempDir& home, const std::vector<std::string>& args,
                 std::string& output) {
    std::vector<std::string> command = {"env", "PGPASSFILE=" + home.Path() + "pgpass",
                                        buildpaths::Cli()};
    command.insert(command.end(), args.begin(), args.end());
    return testsupport::RunCommand(testsupport::InHome(home.Path(), command), output);
  }
  // The tool's output of a command that must succeed.
  static std::string Listing(const testsupport::TempDir& home,
                             const std::vector<std::string>& args) {
    std::string out;
    EXPECT_EQ(Cli(home, args, out), 0) << out;
    return out;
  }
  // A home whose camera list is in the PostgreSQL database of the URL.
  static void UseDatabase(const testsupport::TempDir& home, const std::string& url) {
    std::ofstream(home.Path() + "~vistrelon_S.INI") << "[Database]\r\nURL=" << url << "\r\n";
  }

  // A station of the first release, opened once by this release (which gave it the recorders'
  // tables), with a recorder's segments and motion events of two of its views.
  void MakeFirstReleaseStation(const testsupport::TempDir& home) {
    std::filesystem::create_directories(home.Path() + "Data");
    std::filesystem::copy_file(
        std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/Vistrelon.sqlite",
        home.Path() + "Data/Vistrelon.sqlite");
    Listing(home, {"views", "--all"});
    std::unique_ptr<vistrelon::AdsConnection> c;
    std::string error;
    ASSERT_TRUE(vistrelon::ADS_Connect(home.Path() + "Data", c, error, false)) << error;
    const auto run = [&](const std::string& sql, const std::vector<std::string>& params) {
      std::int64_t rows = 0;
      ASSERT_TRUE(vistrelon::ADS_ExecBound(c->Name(), sql, params, {}, rows, error)) << error;
    };
    run("BEGIN IMMEDIATE", {});
    const std::int64_t start = 1'700'000'000'000;
    for (int i = 0; i < kRecordings; ++i) {
      const std::string view = i % 3 ? kFrontDoor : kYard;
      const std::int64_t at = start + std::int64_t{i} * 600'000;
      // Numbered with gaps, as rows deleted by retention leave them.
      run("INSERT INTO \"CA_RECORDING\" (RecordingID, ViewGUID, FilePath, StartMs, EndMs, Frames, "
          "Bytes, Codec, Width, Height, IsOpen, Clean, Recorder) VALUES (?, ?, ?, ?, ?, ?, ?, "
          "'h264', 1920, 1080, 0, 1, 'rec-1')",
          {std::to_string(3 * i + 7), view,
           "/srv/rec/Recordings/" + view + "/" + std::to_string(i) + ".mkv", std::to_string(at),
           std::to_string(at + 599'000), std::to_string(5990 + i),
           std::to_string(123'456'789'012 + i)});
    }
    run("INSERT INTO \"CA_MOTION_EVENT\" (ViewGUID, StartMs, EndMs, PeakHundredths, "
        "ThumbnailPath, Recorder) VALUES (?, ?, ?, 1234, '/srv/rec/e1.jpg', 'rec-1'), "
        "(?, ?, 0, 5, '', 'rec-1')",
        {kYard, std::to_string(start + 1500), std::to_string(start + 9500), kFrontDoor,
         std::to_string(start + 1500)});
    run("INSERT INTO \"CA_RECORDER_ROOT\" (Recorder, Root, UpdatedMs) VALUES ('rec-1', "
        "'/srv/rec', 5)",
        {});
    run("COMMIT", {});
    vistrelon::ADS_Disconnect(c);
  }

  static std::string FileBytes(const std::string& path) { return testsupport::ReadFile(path); }

  // What a station lists: all views, every segment, every event.
  static std::string Everything(const testsupport::TempDir& home) {
    return Listing(home, {"views", "--all"}) + Listing(home, {"recordings"}) +
           Listing(home, {"events"});
  }

  testsupport::TempDir own_;
  static constexpr const char* kFrontDoor = "1B2C3D4E5F60718293A4B5C6D7E8F901";
  static constexpr const char* kYard = "2B2C3D4E5F60718293A4B5C6D7E8F902";
};

std::string Counts(int models, int modelsThere, int views, int viewsThere, int recordings,
                   int recordingsThere, int events, int eventsThere, int roots, int rootsThere) {
  const auto line = [](const char* what, int copied, int there) {
    return std::string(what) + ": " + std::to_string(copied) + " copied, " + std::to_string(there) +
           " already there\n";
  };
  return line("camera models", models, modelsThere) + line("camera views", views, viewsThere) +
         line("recordings", recordings, recordingsThere) +
         line("motion events", events, eventsThere) + line("recorder roots", roots, rootsThere) +
         // These stations have no web users.
         line("web users", 0, 0) + line("web sessions", 0, 0);
}

TEST_F(DbCopyCommandTest,
       AFirstReleaseListCopiedToPostgresListsTheSameAndASecondCopyCopiesNothing) {
  testsupport::TempDir station;
  ASSERT_NO_FATAL_FAILURE(MakeFirstReleaseStation(station));
  const std::string before = Everything(station);
  ASSERT_NE(before.find("3 views in all\n"), std::string::npos) << before;
  const std::string file = FileBytes(station.Path() + "Data/Vistrelon.sqlite");

  const std::string url = testsupport::PostgresServer::Shared().NewDatabase();
  std::string out;
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;
  // The new database's own placeholder model "< ? >" stands for the list's.
  EXPECT_EQ(out, Counts(2, 1, 3, 0, kRecordings, 0, 2, 0, 1, 0));
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;
  EXPECT_EQ(out, Counts(0, 3, 0, 3, 0, kRecordings, 0, 2, 0, 1));
  EXPECT_EQ(FileBytes(station.Path() + "Data/Vistrelon.sqlite"), file) << "the source is only read";

  testsupport::TempDir onServer;
  UseDatabase(onServer, url);
  EXPECT_EQ(Everything(onServer), before);
}

// The web's users go with the list; a user the destination has (in any case) stays as it is
// there, and the sessions of such a user stay behind, so they never log anyone in as that user.
TEST_F(DbCopyCommandTest, WebUsersAndTheirSessionsAreCopiedWithoutTakingOverAUserThere) {
  testsupport::TempDir station;
  const auto addUser = [](const testsupport::TempDir& home, const std::string& name,
                          const std::string& password) {
    std::string out;
    EXPECT_EQ(testsupport::RunWithInput(
                  testsupport::InHome(home.Path(),
                                      {"env", "PGPASSFILE=" + home.Path() + "pgpass",
                                       buildpaths::Cli(), "user", "add", name, "--password-stdin"}),
                  password + "\n", out),
              0)
        << out;
  };
  addUser(station, "Ann", "station's ann");
  addUser(station, "bob", "station's bob");
  ASSERT_EQ(Listing(station, {"user", "token", "Ann"}).size(), 44u);
  {
    std::unique_ptr<vistrelon::AdsConnection> c;
    std::string error;
    ASSERT_TRUE(vistrelon::ADS_Connect(station.Path() + "Data", c, error, false)) << error;
    for (const char* user : {"ann", "bob"})
      ASSERT_TRUE(vistrelon::CreateWebSession(c->Name(), vistrelon::SecretTokenHash(user), user,
                                              1'700'000'000'000, error))
          << error;
    vistrelon::ADS_Disconnect(c);
  }

  const std::string url = testsupport::PostgresServer::Shared().NewDatabase();
  testsupport::TempDir onServer;
  UseDatabase(onServer, url);
  addUser(onServer, "ANN", "server's ann");

  // The shipped camera models are on both sides: only the users' lines count.
  const auto webLines = [](const std::string& out) {
    const auto at = out.find("web users: ");
    return at == std::string::npos ? out : out.substr(at);
  };
  std::string out;
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;
  EXPECT_EQ(webLines(out),
            "web users: 1 copied, 1 already there\nweb sessions: 1 copied, 0 already there, 1 "
            "left out: their user was there already\n");
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;
  EXPECT_EQ(webLines(out),
            "web users: 0 copied, 2 already there\nweb sessions: 0 copied, 1 already there, 1 "
            "left out: their user was there already\n");

  const auto serverHash = [&](const std::string& name) {
    const auto hashes =
        ServerColumn(url, "SELECT PasswordHash FROM \"CA_USER\" WHERE UserName = '" + name + "'");
    return hashes.empty() ? std::string() : hashes[0];
  };
  EXPECT_TRUE(vistrelon::VerifyPassword("server's ann", serverHash("ann")));
  EXPECT_TRUE(vistrelon::VerifyPassword("station's bob", serverHash("bob")));
  EXPECT_EQ(ServerColumn(url,
                         "SELECT UserName || ':' || TokenHash || ':' || LastLoginMs FROM "
                         "\"CA_USER\" ORDER BY UserName"),
            (std::vector<std::string>{"ANN::0", "bob::0"}))
      << "Ann's token stays on the station";
  EXPECT_EQ(
      ServerColumn(url,
                   "SELECT UserName || ':' || SessionHash || ':' || CreatedMs FROM "
                   "\"CA_WEB_SESSION\""),
      std::vector<std::string>{"bob:" + vistrelon::SecretTokenHash("bob") + ":1700000000000"});

  // Back into a fresh home: both users of the server, bob's session, nothing of the station.
  testsupport::TempDir fresh;
  ASSERT_EQ(Cli(fresh, {"db", "copy", "--from", url}, out), 0) << out;
  EXPECT_EQ(webLines(out),
            "web users: 2 copied, 0 already there\nweb sessions: 1 copied, 0 already there\n");
  EXPECT_EQ(Listing(fresh, {"user", "list"}), Listing(onServer, {"user", "list"}));
  EXPECT_EQ(Listing(fresh, {"user", "list"}), "ANN\tviewer\tnever\nbob\tviewer\tnever\n");
}

// The file exactly as the first release left it (no column of a later release, no recorders'
// tables): what the copy writes in the columns it lacks is what this release reads in them.
TEST_F(DbCopyCommandTest, AFirstReleaseFileNeverOpenedByThisReleaseIsCopiedAsThisReleaseReadsIt) {
  testsupport::TempDir station;
  std::filesystem::create_directories(station.Path() + "Data");
  std::filesystem::copy_file(
      std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/Vistrelon.sqlite",
      station.Path() + "Data/Vistrelon.sqlite");
  const std::string url = testsupport::PostgresServer::Shared().NewDatabase();
  std::string out;
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;
  EXPECT_EQ(out, Counts(2, 1, 3, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(ServerColumn(url,
                         "SELECT Protocol || '|' || RecordMode || '|' || KeepDays || '|' || "
                         "KeepAspect || '|' || MotionSensitivity FROM \"CA_VIEW\""),
            (std::vector<std::string>{"|off|0|0|5", "|off|0|0|5", "|off|0|0|5"}));
  testsupport::TempDir onServer;
  UseDatabase(onServer, url);
  EXPECT_EQ(Everything(onServer), Everything(station));
}

TEST_F(DbCopyCommandTest, CopiedBackFromPostgresIntoAnEmptyHomeGivesTheSameList) {
  testsupport::TempDir station;
  ASSERT_NO_FATAL_FAILURE(MakeFirstReleaseStation(station));
  const std::string url = testsupport::PostgresServer::Shared().NewDatabase();
  std::string out;
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;

  testsupport::TempDir fresh;
  ASSERT_EQ(Cli(fresh, {"db", "copy", "--from", url}, out), 0) << out;
  // The fresh file has the shipped models and its own placeholder: the list's two others come.
  EXPECT_EQ(out.rfind("camera models: 2 copied, ", 0), 0u) << out;
  EXPECT_NE(out.find("\ncamera views: 3 copied, 0 already there\nrecordings: " +
                     std::to_string(kRecordings) +
                     " copied, 0 already there\nmotion events: 2 copied, 0 already there\n"
                     "recorder roots: 1 copied, 0 already there\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Everything(fresh), Everything(station));
  ASSERT_EQ(Cli(fresh, {"db", "copy", "--from", url}, out), 0) << out;
  EXPECT_NE(out.find(" 0 copied, 3 already there\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" 2 copied"), std::string::npos) << out;
  EXPECT_EQ(out.find("camera models: 0 copied"), 0u) << out;
}

// A destination with a list of its own keeps every row of it; the copied views whose model it
// has under another key and another case show that model.
TEST_F(DbCopyCommandTest, NothingTheDestinationHoldsIsOverwritten) {
  const std::string url = testsupport::PostgresServer::Shared().NewDatabase();
  testsupport::TempDir onServer;
  UseDatabase(onServer, url);
  std::string out;
  ASSERT_EQ(Cli(onServer, {"add-view", "--description", "Porch", "--host", "10.0.0.9"}, out), 0)
      << out;
  testsupport::PostgresServer::Shared().RunAsSuperuser(
      "INSERT INTO \"CA_CAMERA\" (CameraGUID, Model, SupportsPTZ) VALUES "
      "('77777777777777777777777777777777', 'GENERIC mjpeg', '1');",
      url.substr(url.rfind('/') + 1));
  const std::string porch = Listing(onServer, {"views", "--all"});

  testsupport::TempDir station;
  ASSERT_NO_FATAL_FAILURE(MakeFirstReleaseStation(station));
  ASSERT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 0) << out;
  EXPECT_EQ(out.rfind("camera models: 1 copied, 2 already there\n"
                      "camera views: 3 copied, 0 already there\n",
                      0),
            0u)
      << out;
  const std::string after = Listing(onServer, {"views", "--all"});
  EXPECT_NE(after.find("4 views in all\n"), std::string::npos) << after;
  // Porch as it was, the front door on the destination's model of that name.
  EXPECT_NE(after.find(porch.substr(porch.find("Porch"))), std::string::npos) << after;
  EXPECT_NE(
      after.find("Front door\n    http://admin:*****@127.0.0.1:8080/video.mjpg?res=1  (http)\n"
                 "    model: GENERIC mjpeg  [pan/tilt/zoom]  stretched\n"),
      std::string::npos)
      << after;
}

// A copy that fails half-way (here the destination refuses every event) writes nothing.
TEST_F(DbCopyCommandTest, AFailedCopyLeavesTheDestinationAsItWas) {
  const std::string url = testsupport::PostgresServer::Shared().NewDatabase();
  testsupport::TempDir onServer;
  UseDatabase(onServer, url);
  const std::string empty = Listing(onServer, {"views", "--all"});
  ASSERT_EQ(empty.rfind("0 views in all\n", 0), 0u) << empty;
  const std::string noRecordings = Listing(onServer, {"recordings"});
  testsupport::PostgresServer::Shared().RunAsSuperuser(
      "ALTER TABLE \"CA_MOTION_EVENT\" ADD CONSTRAINT no_events CHECK (StartMs < 0);",
      url.substr(url.rfind('/') + 1));

  testsupport::TempDir station;
  ASSERT_NO_FATAL_FAILURE(MakeFirstReleaseStation(station));
  std::string out;
  EXPECT_EQ(Cli(station, {"db", "copy", "--to", url}, out), 1) << out;
  EXPECT_EQ(out.rfind("CopyCameraList exception: ", 0), 0u) << out;
  EXPECT_NE(out.find("no_events"), std::string::npos) << out;
  EXPECT_EQ(Listing(onServer, {"views", "--all"}), empty);
  EXPECT_EQ(Listing(onServer, {"recordings"}), noRecordings);
}

// What cannot be copied is said, with nothing changed: no table made on the server, no database
// file made in the home.
TEST_F(DbCopyCommandTest, RefusalsChangeNothing) {
  const std::string emptyDatabase = testsupport::PostgresServer::Shared().NewDatabase();
  const std::string withPassword = "postgresql://vistrelon:s3cret@127.0.0.1:" +
                                   std::to_string(testsupport::PostgresServer::Shared().Port()) +
                                   emptyDatabase.substr(emptyDatabase.rfind('/'));
  testsupport::ReservedPort nobodyListens;
  const std::string down = "postgresql://vistrelon@127.0.0.1:" + nobodyListens.Text() + "/db";
  testsupport::TempDir station;
  ASSERT_NO_FATAL_FAILURE(MakeFirstReleaseStation(station));
  const std::string file = FileBytes(station.Path() + "Data/Vistrelon.sqlite");

  struct Case {
    std::vector<std::string> args;
    bool fromStation;  // run in the station's home, else in an empty one
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"db"}, true, 2, "the only sub-command is copy"},
      {{"db", "move", "--to", emptyDatabase}, true, 2, "the only sub-command is copy"},
      {{"db", "copy", "--to"}, true, 2, "copy takes --to URL or --from URL"},
      {{"db", "copy", "--into", emptyDatabase}, true, 2, "copy takes --to URL or --from URL"},
      {{"db", "copy", "--to", " "}, true, 2, "the URL is empty"},
      {{"db", "copy", "--to", "http://127.0.0.1/db"}, true, 1, "must begin with postgresql://"},
      {{"db", "copy", "--to", withPassword}, true, 1, "the URL carries a password"},
      {{"db", "copy", "--from", withPassword}, false, 1, "the URL carries a password"},
      {{"db", "copy", "--to", down}, true, 1, "ADSInitialize exception: "},
      {{"db", "copy", "--from", down}, false, 1, "CopyCameraList exception: "},
      {{"db", "copy", "--to", emptyDatabase}, false, 1, "there is no camera list to copy"},
      {{"db", "copy", "--from", emptyDatabase}, false, 1, "holds no camera list"},
  };
  for (const auto& c : cases) {
    std::string call;
    for (const auto& a : c.args) call += a + " ";
    testsupport::TempDir empty;
    std::string out;
    EXPECT_EQ(Cli(c.fromStation ? station : empty, c.args, out), c.status) << call << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << call << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos) << call << "the password is never shown";
    EXPECT_FALSE(std::filesystem::exists(empty.Path() + "Data/Vistrelon.sqlite")) << call;
    if (c.args == std::vector<std::string>{"db", "copy", "--to", down}) {
      EXPECT_NE(out.find("127.0.0.1"), std::string::npos) << "says which server: " << out;
    }
  }
  EXPECT_EQ(FileBytes(station.Path() + "Data/Vistrelon.sqlite"), file);
  // The server's database is as empty as it was made.
  EXPECT_EQ(ServerColumn(emptyDatabase,
                         "SELECT count(*) FROM information_schema.tables WHERE "
                         "table_schema = current_schema()"),
            std::vector<std::string>{"0"});
}

}  // namespace
