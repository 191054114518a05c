// A tile of an ONVIF view whose camera moved (a new address from DHCP): once the camera has been
// away for the set time, it is found again by its endpoint reference, its view is stored with
// the new addresses, and the tile shows it from there.
#include "ViewerTestSupport.h"
#include "app/Tlframe_IPCamViewer.h"
#include "services/AppSettings.h"
#include "support/OnvifCamera.h"
#include "support/RtspCamera.h"

namespace vistrelon {
namespace {

class OnvifMoveTest : public testsupport::ViewerTest {};

TEST_F(OnvifMoveTest, ATileFindsItsMovedCameraAgainAndShowsIt) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  const std::string endpoint = "urn:uuid:0b0b0b0b-0000-4000-8000-00000000a11e";
  testsupport::RtspCamera stream({"--size", "320x240", "--rate", "10"});
  const std::string streamUri = "rtsp://127.0.0.1:" + std::to_string(stream.Port()) + "/cam";
  testsupport::OnvifCamera camera(
      {"--endpoint", endpoint, "--user", "op", "--password", "pw", "--main-uri", streamUri});
  // Where the camera was: nothing answers there any more.
  const testsupport::ReservedPort oldStream, oldDevice;
  const std::string key = testsupport::SeedView([&](TCameraViewRec& v) {
    v = testsupport::DefaultView("Hall", "127.0.0.1", oldStream.Text(), "/cam");
    v.DisplayInView1 = v.StretchImage = "1";
    v.Protocol = "rtsp";
    v.UserName = "op";
    v.Password = "pw";
    v.OnvifAddress = "http://127.0.0.1:" + oldDevice.Text() + "/onvif/device_service";
    v.OnvifEndpoint = endpoint;
  });
  // Loopback cannot multicast: the camera's discovery port is probed directly.
  WriteSetting("Onvif", "ProbeAddresses", "127.0.0.1:" + std::to_string(camera.DiscoveryPort()));
  WriteSetting("Onvif", "RediscoverSeconds", "1");

  auto* viewer = OpenViewer(1);
  ASSERT_NE(viewer, nullptr);
  TformViewChild* tile = viewer->Tiles().at(0);
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto& f = *tile->frameIPCamViewer;
        return f.HasPicture() &&
               f.URL().find(":" + std::to_string(stream.Port()) + "/") != std::string::npos;
      },
      60000))
      << tile->frameIPCamViewer->URL();

  std::vector<TCameraViewRec> views;
  std::string error;
  ASSERT_TRUE(SelectAllCameraViews(views, error)) << error;
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].ViewGUID, key);
  EXPECT_EQ(views[0].OnvifAddress, camera.DeviceAddress());
  EXPECT_EQ(views[0].Port, std::to_string(stream.Port()));
  EXPECT_EQ(views[0].Description, "Hall");
  EXPECT_EQ(views[0].UserName, "op");
  EXPECT_EQ(views[0].OnvifEndpoint, endpoint);
  EXPECT_NE(ErrorLogText().find("Hall: the ONVIF camera answered at its new address"),
            std::string::npos);
}

}  // namespace
}  // namespace vistrelon
