// WS-Discovery by multicast, as on a real network: the ONVIF test camera in one network namespace
// answers on the group 239.255.255.250:3702 of its end of a virtual Ethernet pair, and
// vistrelon-cli in the other namespace probes every interface that can multicast. No unicast
// address is given: only multicast can find it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "support/NetworkNamespaces.h"
#include "support/OnvifCamera.h"
#include "support/TestSupport.h"

namespace {

using testsupport::NamespacePair;
using testsupport::OnvifCamera;

class OnvifMulticastTest : public ::testing::Test {
 protected:
  // The tool in the probe's namespace, in the test's home.
  int Cli(const std::vector<std::string>& args, std::string& output,
          const std::string& input = "") {
    std::vector<std::string> command = {buildpaths::Cli()};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> argv = net_.InProbeSide();
    const auto inHome = testsupport::InHome(home_.Path(), command);
    argv.insert(argv.end(), inHome.begin(), inHome.end());
    return testsupport::RunWithInput(argv, input, output);
  }
  std::vector<std::string> CameraOptions(const std::string& address) {
    return {"--bind",
            address,
            "--multicast",
            "--discovery-port",
            "3702",
            "--endpoint",
            kEndpoint,
            "--name",
            "Porch Cam",
            "--maker",
            "Acme",
            "--model",
            "MC-2",
            "--main-uri",
            "rtsp://" + address + ":8554/main"};
  }
  static constexpr const char* kEndpoint = "urn:uuid:0d0c0b0a-1111-4222-8333-444455556666";
  NamespacePair net_;  // made first and deleted last: the cameras end before their namespace
  testsupport::TempDir home_;
};

TEST_F(OnvifMulticastTest, DiscoverFindsTheCameraByMulticastAndRediscoverFollowsItsMove) {
  SKIP_WITHOUT_PEER(net_.Made(), net_.Reason());
  std::string firstAddress;
  {
    OnvifCamera camera(CameraOptions(NamespacePair::kCameraAddress), net_.InCameraSide());
    firstAddress = camera.DeviceAddress();
    ASSERT_EQ(firstAddress.rfind(std::string("http://") + NamespacePair::kCameraAddress + ":", 0),
              0u)
        << firstAddress;
    std::string out;
    ASSERT_EQ(Cli({"discover", "--seconds", "3"}, out), 0) << out;
    EXPECT_EQ(out, firstAddress + "\tPorch Cam\tAcme\tMC-2\n");

    ASSERT_EQ(Cli({"add-onvif", "--address", firstAddress, "--description", "Porch", "--user",
                   "admin", "--password-stdin"},
                  out, "secret\n"),
              0)
        << out;
  }
  // The camera comes back at another address after its lease ran out; found by multicast alone.
  ASSERT_TRUE(net_.AddCameraAddress("10.231.7.3/24")) << net_.Reason();
  OnvifCamera moved(CameraOptions("10.231.7.3"), net_.InCameraSide());
  std::string out;
  ASSERT_EQ(Cli({"rediscover", "--seconds", "5"}, out), 0) << out;
  EXPECT_EQ(out, "Porch\tmoved to " + moved.DeviceAddress() +
                     "\nmain stream\trtsp://admin:*****@10.231.7.3:8554/main\n"
                     "second stream\tnone\n");
  ASSERT_EQ(Cli({"rediscover", "Porch", "--seconds", "5"}, out), 0) << out;
  EXPECT_EQ(out, "Porch\tnot moved: " + moved.DeviceAddress() + "\n");
}

}  // namespace
