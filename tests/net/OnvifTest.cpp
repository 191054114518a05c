#include <gtest/gtest.h>

#include <algorithm>

#include "net/CameraCommands.h"
#include "net/OnvifDevice.h"
#include "net/OnvifPtz.h"
#include "net/OnvifRediscovery.h"
#include "net/OnvifStreamChoice.h"
#include "net/OnvifUrl.h"
#include "net/WsDiscovery.h"
#include "support/LocalServer.h"
#include "support/OnvifCamera.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::LocalServer;
using testsupport::OnvifCamera;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(OnvifStreamChoice, MainIsLargestSecondIsLargestStrictlySmallerAtAnotherAddress) {
  struct Case {
    const char* what;
    std::vector<OnvifStream> streams;
    const char* main;
    const char* second;  // "" for none
  } cases[] = {
      {"two sizes", {{"s", 640, 360, "rtsp://c/s"}, {"m", 1920, 1080, "rtsp://c/m"}}, "m", "s"},
      {"largest smaller wins",
       {{"m", 1920, 1080, "rtsp://c/m"},
        {"a", 320, 180, "rtsp://c/a"},
        {"b", 640, 360, "rtsp://c/b"}},
       "m",
       "b"},
      {"same size is no second",
       {{"m", 1920, 1080, "rtsp://c/m"}, {"n", 1920, 1080, "rtsp://c/n"}},
       "m",
       ""},
      {"same address is no second",
       {{"m", 1920, 1080, "rtsp://c/m"}, {"s", 640, 360, "rtsp://c/m"}},
       "m",
       ""},
      {"same size skipped, smaller kept",
       {{"m", 1920, 1080, "rtsp://c/m"},
        {"n", 1920, 1080, "rtsp://c/n"},
        {"s", 640, 360, "rtsp://c/s"}},
       "m",
       "s"},
      {"taller but narrower is not smaller",
       {{"m", 1920, 1080, "rtsp://c/m"}, {"p", 1080, 1440, "rtsp://c/p"}},
       "m",
       ""},
      {"no address is no stream", {{"m", 1920, 1080, ""}, {"s", 640, 360, "rtsp://c/s"}}, "s", ""},
      {"one profile", {{"m", 1280, 720, "rtsp://c/m"}}, "m", ""},
  };
  for (const auto& c : cases) {
    OnvifStreamChoice choice;
    ASSERT_TRUE(choice.Choose(c.streams)) << c.what;
    EXPECT_EQ(choice.Main().profileToken, c.main) << c.what;
    EXPECT_EQ(choice.HasSecond(), *c.second != 0) << c.what;
    if (choice.HasSecond()) {
      EXPECT_EQ(choice.Second().profileToken, c.second) << c.what;
    }
  }
  OnvifStreamChoice none;
  EXPECT_FALSE(none.Choose({}));
  EXPECT_FALSE(none.Choose({{"m", 1920, 1080, ""}}));
}

TEST(OnvifUrl, SplitsDropsTheLoginAndComposes) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* composed;
  } cases[] = {
      {"rtsp://u:p@10.0.0.5/Streaming/101", true, "10.0.0.5", 554, "rtsp://10.0.0.5/Streaming/101"},
      {"RTSP://10.0.0.5:8554/cam?x=1", true, "10.0.0.5", 8554, "rtsp://10.0.0.5:8554/cam?x=1"},
      {"http://[fe80::1]:8080/onvif/device_service", true, "fe80::1", 8080,
       "http://[fe80::1]:8080/onvif/device_service"},
      {"http://cam.local", true, "cam.local", 80, "http://cam.local/"},
      {"http://cam:0/", false, "", 0, ""},
      {"http://cam:99999/", false, "", 0, ""},
      {"cam.local/onvif", false, "", 0, ""},
      {"http:///path", false, "", 0, ""},
      {"ftp://cam/x", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    OnvifUrl parts;
    EXPECT_EQ(OnvifUrl::Split(c.url, parts), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.Compose(), c.composed) << c.url;
  }
  OnvifUrl parts;
  ASSERT_TRUE(OnvifUrl::Split("rtsp://10.0.0.5:8554/cam", parts));
  EXPECT_EQ(parts.ComposeWithLogin("op", "p@ss:w/rd", false),
            "rtsp://op:p%40ss%3Aw%2Frd@10.0.0.5:8554/cam");
  EXPECT_EQ(parts.ComposeWithLogin("op", "p@ss:w/rd", true), "rtsp://op:*****@10.0.0.5:8554/cam");
}

TEST(WsDiscovery, ReadsNameMakerAndModelFromScopes) {
  DiscoveredDevice device;
  WsDiscovery::ReadScopes(
      "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Front%20Door "
      "onvif://www.onvif.org/hardware/DS-2CD onvif://www.onvif.org/mfr/Acme "
      "onvif://www.onvif.org/location/country/fr http://example/name/Wrong",
      device);
  EXPECT_EQ(device.name, "Front Door");
  EXPECT_EQ(device.maker, "Acme");
  EXPECT_EQ(device.model, "DS-2CD");
}

TEST(WsDiscovery, IgnoresAnswersToAnotherProbeAndAddresslessMatches) {
  auto matches = [](const std::string& relatesTo, const std::string& xaddrs) {
    return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:a=\"urn:a\" "
           "xmlns:d=\"urn:d\"><e:Header><a:RelatesTo>" +
           relatesTo +
           "</a:RelatesTo></e:Header><e:Body><d:ProbeMatches><d:ProbeMatch>"
           "<a:EndpointReference><a:Address>urn:uuid:1</a:Address></a:EndpointReference>"
           "<d:XAddrs>" +
           xaddrs + "</d:XAddrs></d:ProbeMatch></d:ProbeMatches></e:Body></e:Envelope>";
  };
  std::vector<DiscoveredDevice> devices;
  std::string error;
  ASSERT_TRUE(WsDiscovery::ReadProbeMatches(
      matches("urn:uuid:mine", "https://[fe80::1]/x http://10.0.0.9/onvif/device_service"),
      "urn:uuid:mine", devices, error));
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].address, "https://[fe80::1]/x");
  EXPECT_EQ(devices[0].endpoint, "urn:uuid:1");
  devices.clear();
  ASSERT_TRUE(WsDiscovery::ReadProbeMatches(matches("urn:uuid:other", "http://10.0.0.9/x"),
                                            "urn:uuid:mine", devices, error));
  EXPECT_TRUE(devices.empty());
  ASSERT_TRUE(WsDiscovery::ReadProbeMatches(matches("urn:uuid:mine", "soap.udp://10.0.0.9"),
                                            "urn:uuid:mine", devices, error));
  EXPECT_TRUE(devices.empty());
  EXPECT_FALSE(WsDiscovery::ReadProbeMatches("<not soap", "urn:uuid:mine", devices, error));
}

TEST(WsDiscovery, UnicastProbeFindsTheTestCameraWithItsScopes) {
  OnvifCamera camera({"--name", "Hall Camera", "--maker", "Acme", "--model", "PTZ 9000",
                      "--endpoint", "urn:uuid:11111111-2222-4333-8444-555555555555"});
  DiscoveryRequest request;
  request.multicast = false;
  request.duration = std::chrono::milliseconds(1500);
  request.unicastTargets = {"127.0.0.1:" + std::to_string(camera.DiscoveryPort())};
  std::vector<DiscoveredDevice> devices;
  std::string error;
  ASSERT_TRUE(WsDiscovery::Probe(request, devices, error)) << error;
  // The probe goes twice; the camera is listed once.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].address, camera.DeviceAddress());
  EXPECT_EQ(devices[0].endpoint, "urn:uuid:11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(devices[0].name, "Hall Camera");
  EXPECT_EQ(devices[0].maker, "Acme");
  EXPECT_EQ(devices[0].model, "PTZ 9000");
}

TEST(WsDiscovery, EndpointReferencesCompareWithoutPrefixOrCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"urn:uuid:6B1E6A2C-3A59-4F2A-9D8E-000000000001",
       "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001", true},
      {"6b1e6a2c-3a59-4f2a-9d8e-000000000001", " URN:UUID:6b1e6a2c-3a59-4f2a-9d8e-000000000001 ",
       true},
      {"urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001",
       "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000002", false},
      {"", "", false},
      {"urn:uuid:", "urn:uuid:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WsDiscovery::SameEndpoint(c.a, c.b), c.same) << c.a;
}

TEST(OnvifRediscovery, TakesOnlyTheAnswerOfTheSameEndpointAndEndsAtIt) {
  const std::string wanted = "urn:uuid:22222222-2222-4333-8444-555555555555";
  OnvifCamera other({"--endpoint", "urn:uuid:22222222-2222-4333-8444-000000000000"});
  OnvifCamera camera({"--bind", "127.0.0.2", "--endpoint", wanted});
  const std::string atOther = "127.0.0.1:" + std::to_string(other.DiscoveryPort());
  RediscoveryRequest request;
  request.endpoint = "URN:UUID:22222222-2222-4333-8444-555555555555";
  request.multicast = false;
  request.duration = std::chrono::seconds(1);
  request.unicastTargets = {atOther};
  bool found = true;
  std::string address = "x", error;
  ASSERT_TRUE(OnvifRediscovery::Find(request, found, address, error)) << error;
  EXPECT_FALSE(found) << "another device's answer is not taken";
  EXPECT_EQ(address, "");

  // The answer ends the wait: far sooner than the minute allowed.
  request.duration = std::chrono::seconds(60);
  request.unicastTargets = {atOther, "127.0.0.2:" + std::to_string(camera.DiscoveryPort())};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(OnvifRediscovery::Find(request, found, address, error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(found);
  EXPECT_EQ(address, camera.DeviceAddress());
  EXPECT_EQ(address.rfind("http://127.0.0.2:", 0), 0u) << address;

  request.endpoint = " ";
  EXPECT_FALSE(OnvifRediscovery::Find(request, found, address, error));
  EXPECT_EQ(error, "Rediscover exception: the device's endpoint reference is not known");
}

TEST(WsDiscovery, ABadTargetIsRefusedInWords) {
  for (const char* target : {"10.0.0.1:0", "10.0.0.1:70000", ":3702", "no-such-host.invalid"}) {
    DiscoveryRequest request;
    request.multicast = false;
    request.unicastTargets = {target};
    std::vector<DiscoveredDevice> devices;
    std::string error;
    EXPECT_FALSE(WsDiscovery::Probe(request, devices, error)) << target;
    EXPECT_TRUE(Contains(error, "Probe exception: the address")) << error;
  }
}

TEST(OnvifDevice, RightPasswordReadsInformationProfilesAndStreams) {
  OnvifCamera camera({"--user", "op", "--password", "p@ss<&>", "--main-uri",
                      "rtsp://127.0.0.1:8554/main", "--second-uri", "rtsp://127.0.0.1:8554/second",
                      "--maker", "Acme", "--model", "M1"});
  OnvifDevice device(camera.DeviceAddress(), "op", "p@ss<&>");
  std::string error;
  ASSERT_TRUE(device.Connect(error)) << error;
  OnvifDeviceInformation info;
  ASSERT_TRUE(device.GetDeviceInformation(info, error)) << error;
  EXPECT_EQ(info.manufacturer, "Acme");
  EXPECT_EQ(info.model, "M1");
  std::string endpoint;
  ASSERT_TRUE(device.GetEndpointReference(endpoint, error)) << error;
  EXPECT_EQ(endpoint, "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001");
  std::vector<OnvifProfile> profiles;
  ASSERT_TRUE(device.GetProfiles(profiles, error)) << error;
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].token, "main");
  EXPECT_EQ(profiles[0].width, 1920);
  EXPECT_EQ(profiles[1].height, 360);
  EXPECT_TRUE(profiles[0].hasPtz);
  std::string uri;
  ASSERT_TRUE(device.GetStreamUri("second", uri, error)) << error;
  EXPECT_EQ(uri, "rtsp://127.0.0.1:8554/second");
  ASSERT_TRUE(device.GetSnapshotUri("main", uri, error)) << error;
  EXPECT_TRUE(Contains(uri, "/snapshot.jpg")) << uri;
  EXPECT_FALSE(device.GetStreamUri("nope", uri, error));
  EXPECT_TRUE(Contains(error, "GetStreamUri exception: the device refused the request")) << error;
}

TEST(OnvifDevice, WrongPasswordOrUserIsSaidSo) {
  OnvifCamera camera({"--user", "op", "--password", "right"});
  for (auto [user, password] :
       {std::pair{"op", "wrong"}, std::pair{"other", "right"}, std::pair{"", ""}}) {
    OnvifDevice device(camera.DeviceAddress(), user, password);
    std::string error;
    EXPECT_FALSE(device.Connect(error)) << user;
    EXPECT_EQ(error, "GetCapabilities exception: wrong user name or password") << user;
  }
}

TEST(OnvifDevice, CameraClockAnHourOffIsAppliedToTheLogin) {
  for (const char* offset : {"3600", "-3600"}) {
    OnvifCamera camera({"--user", "op", "--password", "pw", "--clock-offset", offset});
    OnvifDevice device(camera.DeviceAddress(), "op", "pw");
    std::string error;
    // Without the camera's clock the login is too old or too new for it.
    OnvifDeviceInformation info;
    EXPECT_FALSE(device.GetDeviceInformation(info, error));
    EXPECT_TRUE(Contains(error, "wrong user name or password")) << error;
    ASSERT_TRUE(device.Connect(error)) << error;
    EXPECT_NEAR(static_cast<double>(device.ClockOffset().count()), std::atof(offset), 5.0);
    EXPECT_TRUE(device.GetDeviceInformation(info, error)) << error;
  }
}

TEST(OnvifDevice, DeviceWithOnlyGetServicesAndDeviceWithoutPtz) {
  OnvifCamera servicesOnly({"--services-only"});
  OnvifDevice a(servicesOnly.DeviceAddress(), "admin", "secret");
  std::string error;
  ASSERT_TRUE(a.Connect(error)) << error;
  EXPECT_TRUE(Contains(a.MediaAddress(), "/onvif/media_service"));
  EXPECT_TRUE(Contains(a.PtzAddress(), "/onvif/ptz_service"));

  OnvifCamera fixed({"--no-ptz"});
  OnvifDevice b(fixed.DeviceAddress(), "admin", "secret");
  ASSERT_TRUE(b.Connect(error)) << error;
  EXPECT_EQ(b.PtzAddress(), "");
  EXPECT_FALSE(b.Stop("main", error));
  EXPECT_EQ(error, "Stop exception: the device has no pan/tilt/zoom service");
}

TEST(OnvifDevice, PanTiltZoomCommandsArriveInOrderAndPresetsAreKept) {
  OnvifCamera camera;
  OnvifDevice device(camera.DeviceAddress(), "admin", "secret");
  std::string error;
  ASSERT_TRUE(device.Connect(error)) << error;
  ASSERT_TRUE(device.ContinuousMove("main", 0.5, -2.0, 0.0, error)) << error;
  ASSERT_TRUE(device.Stop("main", error)) << error;
  std::string token;
  ASSERT_TRUE(device.SetPreset("main", "Gate & Yard", token, error)) << error;
  EXPECT_FALSE(token.empty());
  std::vector<OnvifPreset> presets;
  ASSERT_TRUE(device.GetPresets("main", presets, error)) << error;
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_TRUE(std::any_of(presets.begin(), presets.end(), [&](const OnvifPreset& p) {
    return p.token == token && p.name == "Gate & Yard";
  }));
  ASSERT_TRUE(device.GotoPreset("main", token, error)) << error;
  EXPECT_FALSE(device.GotoPreset("main", "404", error));
  EXPECT_TRUE(
      Contains(error, "GotoPreset exception: the device refused the request: No such preset"))
      << error;
  const std::vector<std::string> expected = {"ptz ContinuousMove 0.500 -1.000 0.000", "ptz Stop",
                                             "ptz SetPreset " + token + " Gate & Yard",
                                             "ptz GotoPreset " + token};
  for (const auto& e : expected) {
    std::string line;
    ASSERT_TRUE(camera.NextLine(line)) << e;
    EXPECT_EQ(line, e);
  }
}

TEST(OnvifPtz, PaletteCommandsBecomeStepsAndPresetsGoByName) {
  OnvifCamera camera;
  OnvifPtz ptz(camera.DeviceAddress(), "admin", "secret", std::chrono::milliseconds(10));
  std::string error;
  ASSERT_TRUE(ptz.Command(CC_MOVE, "9", 0, error)) << error;  // up and right
  ASSERT_TRUE(ptz.Command(CC_PAN, "", 2, error)) << error;    // left
  ASSERT_TRUE(ptz.Command(CC_ZOOM, "", 1, error)) << error;   // in
  ASSERT_TRUE(ptz.Command(CC_MOVE, "3", 0, error)) << error;  // home
  EXPECT_FALSE(ptz.Command(CC_RAW, "x", 0, error));
  EXPECT_FALSE(ptz.Command(CC_MOVE, "99", 0, error));
  std::vector<OnvifPreset> presets;
  ASSERT_TRUE(ptz.Presets(presets, error)) << error;
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, "Home");
  ASSERT_TRUE(ptz.GotoPresetNamed("&Home", error)) << error;
  EXPECT_FALSE(ptz.GotoPresetNamed("Nowhere", error));
  EXPECT_EQ(error, "GotoPreset exception: there is no preset \"Nowhere\"");
  for (const char* e :
       {"ptz ContinuousMove 0.500 0.500 0.000", "ptz Stop", "ptz ContinuousMove -0.500 0.000 0.000",
        "ptz Stop", "ptz ContinuousMove 0.000 0.000 0.500", "ptz Stop", "ptz GotoHomePosition",
        "ptz GotoPreset 1"}) {
    std::string line;
    ASSERT_TRUE(camera.NextLine(line)) << e;
    EXPECT_EQ(line, e);
  }
}

TEST(OnvifDevice, FailuresAreSaidInWords) {
  LocalServer web;
  web.Server().Post("/login", [](const httplib::Request&, httplib::Response& r) {
    r.set_content("<html><body>Please log in</body></html>", "text/html");
  });
  web.Server().Post("/nomedia", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
        "<GetCapabilitiesResponse><Capabilities><Device><XAddr>http://x/</XAddr></Device>"
        "</Capabilities></GetCapabilitiesResponse></e:Body></e:Envelope>",
        "application/soap+xml");
  });
  web.Server().Post("/huge", [](const httplib::Request&, httplib::Response& r) {
    r.set_content(std::string(kMaxSoapAnswerBytes + 10, 'x'), "application/soap+xml");
  });
  testsupport::SilentPeer silent;
  testsupport::ReservedPort refused;
  struct Case {
    std::string address;
    const char* words;
  } cases[] = {
      {web.Url("/login"), "not an ONVIF device"},
      {web.Url("/nomedia"), "GetCapabilities exception: the device has no media service"},
      {web.Url("/huge"), "larger than 1024 KiB"},
      {"http://127.0.0.1:" + std::to_string(silent.Port()) + "/onvif", "time-out"},
      {refused.Url("/onvif"), "no answer from"},
      {"rtsp://127.0.0.1/onvif", "is not an http or https address"},
  };
  for (const auto& c : cases) {
    OnvifDevice device(c.address, "admin", "secret");
    device.SetTimeLimit(std::chrono::milliseconds(1500));
    std::string error;
    EXPECT_FALSE(device.Connect(error)) << c.address;
    EXPECT_TRUE(Contains(error, c.words)) << c.address << ": " << error;
  }
}

}  // namespace
}  // namespace vistrelon
