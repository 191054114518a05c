// Moving an ONVIF view to its camera's new address: what is read there with the view's login,
// and what is stored, against the ONVIF test camera and a real database.
#include <gtest/gtest.h>

#include "data/camera/CameraDb.h"
#include "data/camera/OnvifViewFields.h"
#include "shared/OnvifViewMove.h"
#include "support/CameraViews.h"
#include "support/DataTestSupport.h"
#include "support/OnvifCamera.h"

namespace vistrelon {
namespace {

class OnvifViewMoveTestFixture : public DataTest {
 protected:
  static constexpr const char* kEndpoint = "urn:uuid:7e7e7e7e-0000-4000-8000-000000000001";
  TCameraViewRec Stored() {
    TCameraViewRec v = testsupport::DefaultView("Hall", "127.0.0.9", "554", "/old");
    v.ViewGUID = ADS_NewGUID();
    v.StretchImage = v.DisplayInView1 = "1";
    v.DisplayInView2 = v.DisplayInView3 = v.DisplayInView4 = v.DisplayInView5 = "0";
    v.UserName = "op";
    v.Password = "pw";
    v.Protocol = kProtocolRtsp;
    v.OnvifAddress = "http://127.0.0.9/onvif/device_service";
    v.OnvifEndpoint = kEndpoint;
    std::string error;
    EXPECT_TRUE(Exec_CA_VIEW_Ins_URL(v, error)) << error;
    return v;
  }
  std::string Row(const std::string& key) {
    auto q = Select(
        "SELECT HostName || '|' || Port || '|' || URLPath || '|' || OnvifAddress || "
        "'|' || SecondStream AS v FROM \"CA_VIEW\" WHERE ViewGUID = '" +
        key + "'");
    if (!q) return "";
    q->First();
    return q->Eof() ? "" : q->FieldByName("v");
  }
  std::vector<std::string> CameraOptions(const std::string& endpoint) {
    return {"--bind", "127.0.0.4",  "--endpoint", endpoint,     "--user",
            "op",     "--password", "pw",         "--main-uri", "rtsp://127.0.0.4:8554/main"};
  }
};
using OnvifViewMoveTest = OnBackend<OnvifViewMoveTestFixture>;
RUN_ON_BOTH_BACKENDS(OnvifViewMoveTest);

TEST_P(OnvifViewMoveTest, MovesOnlyToTheSameDeviceWithTheViewsLogin) {
  TCameraViewRec view = Stored();
  const std::string before = Row(view.ViewGUID);
  ASSERT_EQ(before, "127.0.0.9|554|/old|http://127.0.0.9/onvif/device_service|");
  std::string error;
  {
    // A device that took the address over is not the view's camera.
    testsupport::OnvifCamera other(CameraOptions("urn:uuid:7e7e7e7e-0000-4000-8000-0000000000ff"));
    EXPECT_FALSE(MoveOnvifView(view, other.DeviceAddress(), error));
    EXPECT_EQ(error, "MoveOnvifView exception: ReadOnvifViewMove exception: the device at " +
                         other.DeviceAddress() +
                         " is another device (urn:uuid:7e7e7e7e-0000-4000-8000-0000000000ff)");
  }
  testsupport::OnvifCamera camera(CameraOptions(kEndpoint));
  TCameraViewRec wrongLogin = view;
  wrongLogin.Password = "nope";
  EXPECT_FALSE(MoveOnvifView(wrongLogin, camera.DeviceAddress(), error));
  EXPECT_NE(error.find("wrong user name or password"), std::string::npos) << error;
  EXPECT_EQ(Row(view.ViewGUID), before) << "a failed move stores nothing";

  // Read without the database, then stored.
  TCameraViewRec moved;
  ASSERT_TRUE(ReadOnvifViewMove(view, camera.DeviceAddress(), moved, error)) << error;
  EXPECT_EQ(Row(view.ViewGUID), before);
  EXPECT_EQ(moved.HostName, "127.0.0.4");
  EXPECT_EQ(moved.Description, "Hall");
  ASSERT_TRUE(StoreOnvifViewMove(moved, error)) << error;
  EXPECT_EQ(Row(view.ViewGUID), "127.0.0.4|8554|/main|" + camera.DeviceAddress() + "|");

  moved.ViewGUID = ADS_NewGUID();
  EXPECT_FALSE(StoreOnvifViewMove(moved, error));
  EXPECT_EQ(error,
            "StoreOnvifViewMove exception: the view " + moved.ViewGUID + " no longer exists");
}

// A found device is matched to the view that shows it: by its endpoint reference first (it stays
// when the address changes), else by its address; letter case and blanks do not count.
TEST(OnvifDeviceView, IsFoundByEndpointElseByAddress) {
  std::vector<TCameraViewRec> views(3);
  views[0].OnvifAddress = "http://10.0.0.5/onvif/device_service";
  views[1].OnvifEndpoint = "urn:uuid:AAAA";
  views[1].OnvifAddress = "http://10.0.0.9/onvif/device_service";
  views[2].HostName = "10.0.0.7";  // added by hand: no ONVIF fields
  const struct {
    const char* endpoint;
    const char* address;
    int view;
  } cases[] = {{"urn:uuid:aaaa", "http://10.0.0.77/onvif/device_service", 1},
               {" urn:uuid:AAAA ", "", 1},
               {"urn:uuid:bbbb", "HTTP://10.0.0.5/onvif/device_service", 0},
               {"urn:uuid:bbbb", "http://10.0.0.7/onvif/device_service", -1},
               {"", "", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(ViewOfOnvifDevice(views, c.endpoint, c.address), c.view)
        << c.endpoint << " " << c.address;
}

}  // namespace
}  // namespace vistrelon
