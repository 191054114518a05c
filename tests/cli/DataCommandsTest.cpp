// vistrelon-cli views, add-view and update-models, run as a user would, in a fresh home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "buildpaths/BuildPaths.h"
#include "data/engine/AdsDatabase.h"
#include "support/LocalServer.h"
#include "support/TestSupport.h"

#include <atomic>
#include <csignal>
#include <thread>

namespace {

class DataCommandsTest : public ::testing::Test {
 protected:
  // Runs the tool with the test's home; `input` is its standard input.
  int Cli(const std::vector<std::string>& args, std::string& output,
          const std::string& input = "") {
    std::vector<std::string> command = {buildpaths::Cli()};
    command.insert(command.end(), args.begin(), args.end());
    return testsupport::RunWithInput(testsupport::InHome(home_.Path(), command), input, output);
  }
  // One column of the views table, read straight from the database file.
  std::vector<std::string> Column(const std::string& column, const std::string& table = "CA_VIEW") {
    std::string error;
    std::unique_ptr<vistrelon::AdsConnection> c;
    EXPECT_TRUE(vistrelon::ADS_Connect(home_.Path() + "Data", c, error, true));
    std::unique_ptr<vistrelon::AdsQuery> q;
    std::int64_t count = 0;
    EXPECT_TRUE(vistrelon::ADS_SelectQuery(c->Name(),
                                           "SELECT " + column + " AS v FROM \"" + table +
                                               "\" ORDER BY " +
                                               (table == "CA_VIEW" ? "Description" : "Model"),
                                           {}, {}, q, count, error))
        << error;
    std::vector<std::string> values;
    for (q->First(); q && !q->Eof(); q->Next()) values.push_back(q->FieldByName("v"));
    return values;
  }
  testsupport::TempDir home_;
};

TEST_F(DataCommandsTest, FirstRunCreatesTheSeededDatabase) {
  std::string out;
  ASSERT_EQ(Cli({"views"}, out), 0) << out;
  EXPECT_EQ(out, "0 views in camera viewer 1\n");
  EXPECT_TRUE(std::filesystem::exists(home_.Path() + "Data/Vistrelon.sqlite"));
  const auto models = Column("Model", "CA_CAMERA");
  EXPECT_GT(models.size(), 20u);
  EXPECT_NE(std::find(models.begin(), models.end(), "< ? >"), models.end());
  EXPECT_NE(std::find(models.begin(), models.end(), "Vistrelon Camera Simulator"), models.end());
}

TEST_F(DataCommandsTest, AddViewNormalisesLikeTheEditorAndViewsShowsIt) {
  std::string out;
  ASSERT_EQ(Cli({"add-view", "--description", "  Front door  ", "--host", "HTTP://cam.local/",
                 "--port", "70000", "--path", "video.mjpg", "--extra", "res=1", "--user", "admin",
                 "--password-stdin", "--model", "VISTRELON CAMERA SIMULATOR"},
                out, "s3cr'et %s\nsecond line ignored\n"),
            0)
      << out;
  ASSERT_EQ(Cli({"add-view", "--description", "Back yard", "--host", "10.0.0.2", "--port", " 8080 ",
                 "--path", "/image.jpg", "--enabled", "1", "--view1", "1", "--stretch", "0"},
                out),
            0)
      << out;
  ASSERT_EQ(Cli({"add-view", "--description", "Hidden", "--host", "h", "--view1", "0"}, out), 0);
  // RTSP cameras: by option (any case) with the default port, or by the host's scheme.
  ASSERT_EQ(Cli({"add-view", "--description", "Drive", "--host", "cam.local", "--protocol", "RTSP",
                 "--path", "Streaming/Channels/101", "--user", "op", "--password-stdin"},
                out, "p:@/w\n"),
            0)
      << out;
  ASSERT_EQ(Cli({"add-view", "--description", "Gate", "--host", "rtsp://10.0.0.3/", "--port", "abc",
                 "--view1", "0"},
                out),
            0)
      << out;
  EXPECT_EQ(Column("HostName"),
            (std::vector<std::string>{"10.0.0.2", "cam.local", "cam.local", "10.0.0.3", "h"}));
  EXPECT_EQ(Column("Protocol"), (std::vector<std::string>{"http", "rtsp", "http", "rtsp", "http"}));
  EXPECT_EQ(Column("Port"), (std::vector<std::string>{"8080", "554", "80", "554", "80"}));
  EXPECT_EQ(Column("URLPath"), (std::vector<std::string>{"/image.jpg", "/Streaming/Channels/101",
                                                         "/video.mjpg", "", ""}));
  EXPECT_EQ(Column("ExtraInfo"), (std::vector<std::string>{"", "", "?res=1", "", ""}));
  EXPECT_EQ(Column("Password"), (std::vector<std::string>{"", "p:@/w", "s3cr'et %s", "", ""}));
  EXPECT_EQ(Column("StretchImage"), (std::vector<std::string>{"0", "1", "1", "1", "1"}));
  EXPECT_EQ(Column("DisplayInView2 || DisplayInView5 || UserDefined || UserModified"),
            (std::vector<std::string>{"0011", "0011", "0011", "0011", "0011"}));

  ASSERT_EQ(Cli({"views", "1"}, out), 0) << out;
  EXPECT_NE(out.find("3 views in camera viewer 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" 1  Back yard\n    http://10.0.0.2:8080/image.jpg  (http)\n"
                     "    model: < ? >\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" 2  Drive\n    rtsp://op:*****@cam.local/Streaming/Channels/101  (rtsp)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" 3  Front door\n    http://admin:*****@cam.local/video.mjpg?res=1  "
                     "(http)\n    model: Vistrelon Camera Simulator  [pan/tilt/zoom]  "
                     "stretched\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("s3cr"), std::string::npos);  // never shown
  EXPECT_EQ(out.find("p:@/w"), std::string::npos);
  EXPECT_EQ(out.find("p%3A"), std::string::npos);
  EXPECT_EQ(out.find("Hidden"), std::string::npos);
}

// A host written as a URL is taken apart into the view's fields: the password goes to its own
// field, never the host; what cannot be a host is refused, naming the part.
TEST_F(DataCommandsTest, AddViewTakesAHostWrittenAsAUrlApart) {
  std::string out;
  ASSERT_EQ(Cli({"add-view", "--description", "A", "--host",
                 "rtsp://admin:Secr3t@10.0.0.5:8554/live?x=1"},
                out),
            0)
      << out;
  EXPECT_NE(out.find("the password of --host was visible to every user"), std::string::npos) << out;
  ASSERT_EQ(Cli({"add-view", "--description", "B", "--host", "cam@10.0.0.9"}, out), 0) << out;
  ASSERT_EQ(
      Cli({"add-view", "--description", "C", "--host", "10.0.0.8/evil", "--path", "/evil"}, out), 0)
      << out;
  ASSERT_EQ(Cli({"add-view", "--description", "D", "--host", "http://[fe80::1]:8080"}, out), 0)
      << out;
  EXPECT_EQ(Column("HostName"),
            (std::vector<std::string>{"10.0.0.5", "10.0.0.9", "10.0.0.8", "[fe80::1]"}));
  EXPECT_EQ(Column("Port"), (std::vector<std::string>{"8554", "80", "80", "8080"}));
  EXPECT_EQ(Column("Protocol"), (std::vector<std::string>{"rtsp", "http", "http", "http"}));
  EXPECT_EQ(Column("UserName"), (std::vector<std::string>{"admin", "cam", "", ""}));
  EXPECT_EQ(Column("Password"), (std::vector<std::string>{"Secr3t", "", "", ""}));
  EXPECT_EQ(Column("URLPath"), (std::vector<std::string>{"/live", "", "/evil", ""}));
  EXPECT_EQ(Column("ExtraInfo"), (std::vector<std::string>{"?x=1", "", "", ""}));
  ASSERT_EQ(Cli({"views", "--all"}, out), 0) << out;
  EXPECT_NE(out.find("rtsp://admin:*****@10.0.0.5:8554/live?x=1"), std::string::npos) << out;
  EXPECT_EQ(out.find("Secr3t"), std::string::npos) << out;

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--host", "ftp://10.0.0.5"}, 1, "the host names the protocol \"ftp\""},
      {{"--host", "cam one"}, 1, "the host name \"cam one\" holds a character"},
      {{"--host", "10.0.0.5\\x"}, 1, "holds a character a host name cannot hold (\"\\\")"},
      {{"--host", "10.0.0.5:99999"}, 1, "the port \"99999\" in the host is not a number"},
      {{"--host", "10.0.0.5:"}, 1, "the port \"\" in the host is not a number"},
      {{"--host", "[zz]:80"}, 1, "is not an IPv6 address in brackets"},
      {{"--host", "h:8554", "--port", "80"}, 2, "the host says port \"8554\" but --port says"},
      {{"--host", "u@h", "--user", "v"}, 2, "the host says user \"u\" but --user says"},
      {{"--host", "rtsp://u:p@h", "--password-stdin"}, 2, "the host holds a password"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add-view", "--description", "E"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Cli(args, out, "pw\n"), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  EXPECT_EQ(Column("HostName").size(), 4u) << "nothing refused was added";
}

// A database of the first release that this user may only read is listed as it is, and only a
// write reports the error; the file stays as it was.
TEST_F(DataCommandsTest, AReadOnlyFirstReleaseDatabaseIsListedAndOnlyWritingFails) {
  const std::string data = home_.Path() + "Data/";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(
      std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/Vistrelon.sqlite",
      data + "Vistrelon.sqlite");
  ::chmod(home_.Path().c_str(), 0777);
  ::chmod(data.c_str(), 0777);
  ::chmod((data + "Vistrelon.sqlite").c_str(), 0444);
  const std::string before = testsupport::ReadFile(data + "Vistrelon.sqlite");
  // Root may write any file: the tool runs as nobody then, from a copy nobody may reach.
  std::vector<std::string> asUser;
  std::string cli = buildpaths::Cli();
  if (::geteuid() == 0) {
    SKIP_WITHOUT_PEER(testsupport::HaveProgram("setpriv"), "setpriv is not installed");
    asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    cli = testsupport::ProgramForAnyUser(cli, home_.Path() + "program");
  }
  auto run = [&](const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv = asUser;
    for (const std::string& a :
         {std::string("env"), "HOME=" + home_.Path(), "VISTRELON_HOME=" + home_.Path(),
          "XDG_CONFIG_HOME=" + home_.Path() + "config", cli})
      argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunCommand(argv, out);
  };
  std::string out;
  EXPECT_EQ(run({"views", "--all"}, out), 0) << out;
  EXPECT_NE(out.find("3 views in all"), std::string::npos) << out;
  EXPECT_NE(out.find("record: off"), std::string::npos) << out;
  EXPECT_EQ(run({"add-view", "--description", "X", "--host", "h"}, out), 1) << out;
  EXPECT_NE(out.find("attempt to write a readonly database"), std::string::npos) << out;
  EXPECT_EQ(testsupport::ReadFile(data + "Vistrelon.sqlite"), before);
}

TEST_F(DataCommandsTest, AddViewRefusals) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
    std::string input = "";
  } cases[] = {
      {{"--description", "   ", "--host", "h"}, 1, "A field that requires input"},
      {{"--description", "d", "--host", " http:// / "}, 1, "the host is empty"},
      {{"--description", "d", "--host", "h", "--password", "pw"}, 2, "never taken"},
      {{"--description", "d", "--host", "h", "--password=pw"}, 2, "never taken"},
      {{"--description", "d", "--host", "h", "--model", "No Such Model"}, 1, "No Such Model"},
      {{"--description", std::string(51, 'x'), "--host", "h"}, 1, "longer than 50"},
      {{"--description", "d", "--host", "h", "--enabled", "yes"}, 2, "--enabled is 0 or 1"},
      {{"--description", "d", "--host", "h", "--protocol", "ftp"},
       2,
       "--protocol is http or rtsp, not \"ftp\""},
      {{"--description", "d", "--host", "h", "--protocol", ""}, 2, "--protocol is http or rtsp"},
      {{"--description", "d", "--host", "rtsp://h", "--protocol", "http"},
       2,
       "the host says rtsp but --protocol says http"},
      {{"--host", "h"}, 2, "--description is needed"},
      {{"--description", "d", "--host"}, 2, "--host needs a value"},
      {{"--description", "a\x01z", "--host", "h"},
       1,
       "Description holds a control character (code 1)."},
      {{"--description", "invoice\xE2\x80\xAEgpj.exe", "--host", "h"},
       1,
       "Description holds a control character (code 8238)."},
      {{"--description", "a\xE2\x81\xA6z", "--host", "h"},
       1,
       "Description holds a control character (code 8294)."},
      {{"--description", "next\xC2\x85line", "--host", "h"},
       1,
       "Description holds a control character (code 133)."},
      {{"--description", "caf\xFF", "--host", "h"},
       1,
       "Description holds a byte that is not UTF-8 text (code 255)."},
      {{"--description", "cut \xC3", "--host", "h"},
       1,
       "Description holds a byte that is not UTF-8 text (code 195)."},
      {{"--description", "over\xC0\xAFlong", "--host", "h"},
       1,
       "Description holds a byte that is not UTF-8 text (code 192)."},
      {{"--description", "d", "--host", "h\x1b[2J"},
       1,
       "HostName holds a control character (code 27)."},
      {{"--description", "d", "--host", "h", "--password-stdin"},
       1,
       "Password holds a control character (code 9).",
       "p\tw\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add-view"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(Cli(args, out, c.input), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  std::string out;
  ASSERT_EQ(Cli({"views"}, out), 0);
  EXPECT_EQ(out, "0 views in camera viewer 1\n");
  EXPECT_EQ(Cli({"views", "6"}, out), 2);
  EXPECT_EQ(Cli({"views", "1", "2"}, out), 2);
}

TEST_F(DataCommandsTest, UpdateModelsFromALocalCopy) {
  testsupport::TempDir web;
  // The shipped file with one model made newer and one model added.
  std::ifstream in(std::string(buildpaths::SourceDir()) + "/data/CameraModel.txt",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string file = text.str();
  const std::string section = "[Generic MJPEG Camera]\nUpdated=2024-01-15 00:00:00\n";
  ASSERT_NE(file.find(section), std::string::npos);
  file.replace(file.find(section), section.size(),
               "[Generic MJPEG Camera]\nUpdated=2030-01-01 00:00:00\n");
  file += "\n[Brand New Cam]\nUpdated=2030-01-01 00:00:00\nURLPath=/new.mjpg\n";
  std::ofstream(web.Path() + "CameraModel.txt", std::ios::binary) << file;
  testsupport::Simulator sim({"--files", web.Path()});

  std::string out;
  ASSERT_EQ(Cli({"update-models", sim.Url("/CameraModel.txt")}, out), 0) << out;
  EXPECT_EQ(out, "The operation completed successfully.\n");
  const auto models = Column("Model || '|' || Updated", "CA_CAMERA");
  EXPECT_NE(std::find(models.begin(), models.end(), "Brand New Cam|2030-01-01 00:00:00"),
            models.end());
  EXPECT_NE(std::find(models.begin(), models.end(), "Generic MJPEG Camera|2030-01-01 00:00:00"),
            models.end());

  // A missing file fails with the download's text, which also goes to the error log.
  EXPECT_EQ(Cli({"update-models", sim.Url("/nothing.txt")}, out), 1);
  EXPECT_EQ(out,
            "DoUpdateCameraModels exception: INetDownloadFile exception: The service returned an "
            "unexpected HTTP status code: 404\n");
  std::ifstream log(home_.Path() + "~ERRORLOG.TXT");
  std::ostringstream logText;
  logText << log.rdbuf();
  EXPECT_NE(logText.str().find("): DoUpdateCameraModels exception: INetDownloadFile exception"),
            std::string::npos);

  // In French, with the user's stored choice.
  std::filesystem::create_directories(home_.Path() + "config/vistrelon");
  std::ofstream(home_.Path() + "config/vistrelon/profile.ini") << "[~vistrelon]\nLANG_CURRENT=FR\n";
  ASSERT_EQ(Cli({"update-models", sim.Url("/CameraModel.txt")}, out), 0) << out;
  EXPECT_EQ(out,
            "L'op\xC3\xA9ration s'est termin\xC3\xA9"
            "e avec succ\xC3\xA8s.\n");
}

TEST_F(DataCommandsTest, AKilledModelUpdateLeavesNoPartialFile) {
  std::string out;
  ASSERT_EQ(Cli({"views"}, out), 0) << out;  // the database exists before the download starts
  testsupport::LocalServer slow;
  std::atomic<int> sent{0};
  slow.Server().Get("/CameraModel.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++sent;
      return sink.write("[Model]\nURLPath=/x\n", 19);
    });
  });
  testsupport::ChildProcess cli({"env", "VISTRELON_HOME=" + home_.Path(),
                                 "XDG_CONFIG_HOME=" + home_.Path() + "config", buildpaths::Cli(),
                                 "update-models", slow.Url("/CameraModel.txt")});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sent < 10 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(sent, 10) << "the download never started";
  // The database's write-ahead log and its index are the database's, not the download's.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.Path() + "Data"))
      if (entry.path().filename() != "Vistrelon.sqlite-wal" &&
          entry.path().filename() != "Vistrelon.sqlite-shm")
        names.push_back(entry.path().filename().string());
    return names;
  };
  const std::vector<std::string> during = files();
  cli.Stop(SIGKILL);
  const std::vector<std::string> after = files();
  EXPECT_EQ(during, std::vector<std::string>{"Vistrelon.sqlite"});
  EXPECT_EQ(after, std::vector<std::string>{"Vistrelon.sqlite"});
}

}  // namespace
