// vistrelon-cli discover, add-onvif and add-view --second-stream against the ONVIF test
// camera, run as a user would, in a fresh home.
#include <gtest/gtest.h>

#include <filesystem>

#include "buildpaths/BuildPaths.h"
#include "data/engine/AdsDatabase.h"
#include "support/OnvifCamera.h"
#include "support/TestSupport.h"

namespace {

using testsupport::OnvifCamera;

class OnvifCommandsTest : public ::testing::Test {
 protected:
  int Cli(const std::vector<std::string>& args, std::string& output,
          const std::string& input = "") {
    std::vector<std::string> command = {buildpaths::Cli()};
    command.insert(command.end(), args.begin(), args.end());
    return testsupport::RunWithInput(testsupport::InHome(home_.Path(), command), input, output);
  }
  // Columns of the views, "|"-joined, by description.
  std::vector<std::string> Views(const std::string& columns) {
    if (!std::filesystem::exists(home_.Path() + "Data/Vistrelon.sqlite")) return {};
    std::string error;
    std::unique_ptr<vistrelon::AdsConnection> c;
    EXPECT_TRUE(vistrelon::ADS_Connect(home_.Path() + "Data", c, error, true));
    std::unique_ptr<vistrelon::AdsQuery> q;
    std::int64_t count = 0;
    EXPECT_TRUE(vistrelon::ADS_SelectQuery(
        c->Name(), "SELECT " + columns + " AS v FROM \"CA_VIEW\" ORDER BY Description", {}, {}, q,
        count, error))
        << error;
    std::vector<std::string> values;
    for (q->First(); q && !q->Eof(); q->Next()) values.push_back(q->FieldByName("v"));
    return values;
  }
  testsupport::TempDir home_;
};

TEST_F(OnvifCommandsTest, DiscoverListsTheCameraAskedDirectly) {
  OnvifCamera camera({"--name", "Hall\tCamera", "--maker", "Acme", "--model", "M 1"});
  std::string out;
  ASSERT_EQ(Cli({"discover", "--seconds", "2", "--address",
                 "127.0.0.1:" + std::to_string(camera.DiscoveryPort())},
                out),
            0)
      << out;
  // The device's tab is no column break.
  EXPECT_NE(out.find(camera.DeviceAddress() + "\tHall Camera\tAcme\tM 1\n"), std::string::npos)
      << out;
}

TEST_F(OnvifCommandsTest, DiscoverSaysWhenNothingAnswersAndRefusesBadOptions) {
  testsupport::ReservedPort nobody;
  std::string out;
  EXPECT_EQ(Cli({"discover", "--seconds", "1", "--address", "127.0.0.1:" + nobody.Text()}, out), 1);
  EXPECT_NE(out.find("no ONVIF camera answered"), std::string::npos) << out;
  EXPECT_EQ(Cli({"discover", "--seconds", "0"}, out), 2);
  EXPECT_NE(out.find("--seconds is a number from 1 to 60"), std::string::npos) << out;
  EXPECT_EQ(Cli({"discover", "--address", "10.0.0.1:99999"}, out), 1);
  EXPECT_NE(out.find("is not IP[:PORT]"), std::string::npos) << out;
}

TEST_F(OnvifCommandsTest, AddOnvifWithTheRightPasswordAddsBothStreams) {
  // The camera's clock is an hour off: the login still works.
  OnvifCamera camera({"--user", "op", "--password", "p@ss word", "--clock-offset", "3600",
                      "--main-uri", "rtsp://127.0.0.1:8554/main?channel=1", "--second-uri",
                      "rtsp://127.0.0.1:8555/second"});
  std::string out;
  ASSERT_EQ(Cli({"add-onvif", "--address", camera.DeviceAddress(), "--description", "Hall",
                 "--user", "op", "--password-stdin"},
                out, "p@ss word\n"),
            0)
      << out;
  EXPECT_NE(out.find("main stream\trtsp://op:*****@127.0.0.1:8554/main?channel=1\t1920x1080"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("second stream\trtsp://op:*****@127.0.0.1:8555/second\t640x360"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("p@ss"), std::string::npos) << "the password is never printed";
  const auto views = Views(
      "Description || '|' || HostName || '|' || Port || '|' || URLPath || '|' || ExtraInfo || "
      "'|' || Protocol || '|' || Username || '|' || Password || '|' || OnvifAddress || '|' || "
      "OnvifEndpoint || '|' || SecondStream || '|' || Enabled || DisplayInView1");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0], "Hall|127.0.0.1|8554|/main|?channel=1|rtsp|op|p@ss word|" +
                          camera.DeviceAddress() +
                          "|urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001|"
                          "rtsp://127.0.0.1:8555/second|11");
}

TEST_F(OnvifCommandsTest, AddOnvifRefusals) {
  OnvifCamera camera({"--user", "op", "--password", "right"});
  OnvifCamera single({"--main-uri", "rtsp://127.0.0.1:8554/only"});
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string says;
  } cases[] = {
      {{"--address", camera.DeviceAddress(), "--description", "d", "--user", "op",
        "--password-stdin"},
       "wrong\n",
       1,
       "AddOnvif exception: GetCapabilities exception: wrong user name or password"},
      {{"--address", "ftp://cam/x", "--description", "d"}, "", 1, "is not an http or https URL"},
      {{"--address", "http://op:pw@cam/onvif", "--description", "d"},
       "",
       1,
       "holds a user name or password"},
      {{"--address", camera.DeviceAddress(), "--description", "d", "--password", "pw"},
       "",
       2,
       "never taken from the command line"},
      {{"--description", "d"}, "", 2, "--address is needed"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"add-onvif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(Cli(args, out, c.input), c.status) << c.says;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  EXPECT_TRUE(Views("Description").empty()) << "nothing was added";

  // A camera with one profile gives a view without a second stream.
  std::string out;
  ASSERT_EQ(Cli({"add-onvif", "--address", single.DeviceAddress(), "--description", "One", "--user",
                 "admin", "--password-stdin"},
                out, "secret\n"),
            0)
      << out;
  EXPECT_NE(out.find("second stream\tnone"), std::string::npos) << out;
  EXPECT_EQ(Views("SecondStream"), std::vector<std::string>{""});
}

TEST_F(OnvifCommandsTest, AddViewTakesASecondStreamWithoutLogin) {
  std::string out;
  ASSERT_EQ(
      Cli({"add-view", "--description", "Gate", "--host", "rtsp://10.0.0.5/main", "--second-stream",
           " rtsp://10.0.0.5:8554/sub ", "--user", "op", "--password-stdin"},
          out, "pw:1\n"),
      0)
      << out;
  ASSERT_EQ(Cli({"add-view", "--description", "Yard", "--host", "rtsp://10.0.0.6/main"}, out), 0)
      << out;
  EXPECT_EQ(Views("SecondStream"), (std::vector<std::string>{"rtsp://10.0.0.5:8554/sub", ""}));
  // views shows it with the view's login, masked as the main address is; none for Yard.
  ASSERT_EQ(Cli({"views", "--all"}, out), 0) << out;
  const auto shown = out.find("    second stream: rtsp://op:*****@10.0.0.5:8554/sub\n");
  EXPECT_NE(shown, std::string::npos) << out;
  EXPECT_LT(shown, out.find("Yard")) << out;
  EXPECT_EQ(out.find("second stream", out.find("Yard")), std::string::npos) << out;
  EXPECT_EQ(out.find("pw:1"), std::string::npos) << out;
  for (const char* bad : {"rtsp://op:pw@10.0.0.5/sub", "ftp://10.0.0.5/sub", "10.0.0.5/sub"}) {
    EXPECT_EQ(
        Cli({"add-view", "--description", "Bad", "--host", "10.0.0.5", "--second-stream", bad},
            out),
        1)
        << bad;
    EXPECT_NE(out.find(bad), std::string::npos) << out;
  }
  EXPECT_EQ(Views("Description").size(), 2u);
}

// A camera whose address changed (a new DHCP lease) is found again by its endpoint reference;
// only its address columns change.
TEST_F(OnvifCommandsTest, RediscoverMovesTheViewToTheCamerasNewAddress) {
  const std::string endpoint = "urn:uuid:5a5a5a5a-0000-4000-8000-00000000beef";
  auto options = [&](const std::string& address, const std::string& id) {
    return std::vector<std::string>{"--bind",       address,
                                    "--endpoint",   id,
                                    "--user",       "op",
                                    "--password",   "pw",
                                    "--main-uri",   "rtsp://" + address + ":8554/main?ch=1",
                                    "--second-uri", "rtsp://" + address + ":8555/second"};
  };
  std::string out;
  std::string oldAddress;
  {
    OnvifCamera before(options("127.0.0.1", endpoint));
    oldAddress = before.DeviceAddress();
    ASSERT_EQ(Cli({"add-onvif", "--address", oldAddress, "--description", "Hall", "--user", "op",
                   "--password-stdin"},
                  out, "pw\n"),
              0)
        << out;
  }
  ASSERT_EQ(
      Cli({"add-view", "--description", "Yard", "--host", "10.0.0.9", "--record", "continuous"},
          out),
      0)
      << out;
  const std::string kept =
      "ViewGUID || '|' || Description || '|' || Username || '|' || Password || '|' || Enabled || "
      "DisplayInView1 || StretchImage || '|' || RecordMode || '|' || KeepDays || '|' || "
      "OnvifEndpoint || '|' || CameraGUID";
  const auto keptBefore = Views(kept);
  const std::string address =
      "HostName || '|' || Port || '|' || URLPath || ExtraInfo || '|' || OnvifAddress || '|' || "
      "SecondStream";
  const auto addressBefore = Views(address);

  OnvifCamera after(options("127.0.0.2", endpoint));
  OnvifCamera other(options("127.0.0.3", "urn:uuid:5a5a5a5a-0000-4000-8000-0000000000ff"));
  ASSERT_NE(after.DeviceAddress(), oldAddress);
  const std::string atOther = "127.0.0.3:" + std::to_string(other.DiscoveryPort());
  const std::string atAfter = "127.0.0.2:" + std::to_string(after.DiscoveryPort());

  // Only another device answers: not taken, nothing changed.
  EXPECT_EQ(Cli({"rediscover", "Hall", "--seconds", "2", "--address", atOther}, out), 1) << out;
  EXPECT_EQ(out, "Hall\tnot found\n");
  EXPECT_EQ(Views(address), addressBefore);

  ASSERT_EQ(
      Cli({"rediscover", "hall", "--seconds", "20", "--address", atOther, "--address", atAfter},
          out),
      0)
      << out;
  EXPECT_EQ(out, "Hall\tmoved to " + after.DeviceAddress() +
                     "\nmain stream\trtsp://op:*****@127.0.0.2:8554/main?ch=1"
                     "\nsecond stream\trtsp://op:*****@127.0.0.2:8555/second\n");
  const auto addressAfter = Views(address);
  ASSERT_EQ(addressAfter.size(), 2u);
  EXPECT_EQ(addressAfter[0],
            "127.0.0.2|8554|/main?ch=1|" + after.DeviceAddress() + "|rtsp://127.0.0.2:8555/second");
  EXPECT_EQ(addressAfter[1], addressBefore[1]) << "the other view is not touched";
  EXPECT_EQ(Views(kept), keptBefore);
  EXPECT_EQ(Views("Protocol"), (std::vector<std::string>{"rtsp", "http"}));

  // Every ONVIF view at once: Hall is where it is now; Yard is no ONVIF view and not listed.
  ASSERT_EQ(Cli({"rediscover", "--seconds", "2", "--address", atAfter}, out), 0) << out;
  EXPECT_EQ(out, "Hall\tnot moved: " + after.DeviceAddress() + "\n");
}

TEST_F(OnvifCommandsTest, RediscoverRefusals) {
  std::string out;
  ASSERT_EQ(Cli({"add-view", "--description", "Yard", "--host", "10.0.0.9"}, out), 0) << out;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"Yard", "--address", "127.0.0.1:9"},
       1,
       "RediscoverOnvifView exception: FindOnvifViewMove exception: the view \"Yard\" is no ONVIF "
       "view"},
      {{}, 1, "no view is an ONVIF view"},
      {{"Nowhere"}, 1, "no view is called \"Nowhere\""},
      {{"--seconds", "0"}, 2, "--seconds is a number from 1 to 60"},
      {{"Yard", "Gate"}, 2, "unexpected argument \"Gate\""},
      {{"--address"}, 2, "--address needs a value"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"rediscover"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Cli(args, out), c.status) << c.says;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
