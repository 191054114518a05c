// The first run: one demo view of the camera simulator for a database without views, never
// again once offered, and never over the user's own views.
#include "app/FirstRun.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"

namespace vistrelon {
namespace {

class FirstRunTest : public testsupport::ViewerTest {
 protected:
  static TCameraViewList Views(int& count) {
    TCameraViewList list;
    std::string error;
    count = 0;
    EXPECT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
    return list;
  }
};

TEST_F(FirstRunTest, AnEmptyDatabaseGetsOneDemoViewOfTheSimulatorOnce) {
  bool added = false;
  std::string error;
  ASSERT_TRUE(AddDemoViewOnFirstRun(added, error)) << error;
  EXPECT_TRUE(added);
  int count = 0;
  const auto views = Views(count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(views[0].HostName, "127.0.0.1");
  EXPECT_EQ(views[0].Port, "18554");
  EXPECT_EQ(views[0].URLPath, "/video.mjpg");
  EXPECT_EQ(views[0].Camera.Model, "Vistrelon Camera Simulator");
  EXPECT_EQ(views[0].Camera.MoveURL, "/ptz?move=%s");
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "1");

  // Deleted like any other view, it does not come back.
  ASSERT_TRUE(Exec_CA_VIEW_Del_URL(views[0].ViewGUID, error)) << error;
  ASSERT_TRUE(AddDemoViewOnFirstRun(added, error)) << error;
  EXPECT_FALSE(added);
  Views(count);
  EXPECT_EQ(count, 0);
}

TEST_F(FirstRunTest, TheUsersOwnViewsAndLayoutAreLeftAlone) {
  AddView("Mine", "10.1.2.3", 8080);
  WriteSetting("formViewParent1", "ViewCount", "4");
  bool added = true;
  std::string error;
  ASSERT_TRUE(AddDemoViewOnFirstRun(added, error)) << error;
  EXPECT_FALSE(added);
  int count = 0;
  const auto views = Views(count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(views[0].Description, "Mine");
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "4");

  // A stored layout survives a first run on an empty database too.
  std::string guid = views[0].ViewGUID;
  ASSERT_TRUE(Exec_CA_VIEW_Del_URL(guid, error)) << error;
  ASSERT_TRUE(AddDemoViewOnFirstRun(added, error)) << error;
  EXPECT_TRUE(added);
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "4");
}

TEST_F(FirstRunTest, ViewerOneShowsTheDemoCameraLive) {
  bool added = false;
  std::string error;
  ASSERT_TRUE(AddDemoViewOnFirstRun(added, error)) << error;
  ASSERT_TRUE(added);
  // The demo view as offered, moved from the simulator's usual port (which ./run.sh's simulator
  // may hold) to one of the test's own.
  testsupport::Simulator sim;
  std::int64_t rows = 0;
  ASSERT_TRUE(ADS_ExecQuery(
      kSharedConnectionName,
      ADS_FormatSQL("UPDATE CA_VIEW SET Port = %s", {std::to_string(sim.Port())}), {}, rows, error))
      << error;
  ASSERT_EQ(rows, 1);
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->Tiles().size(), 1u);
  auto* tile = viewer->Tiles()[0];
  EXPECT_TRUE(WaitFor([&] { return tile->frameIPCamViewer->FramesShown() >= 2; }));
  EXPECT_TRUE(tile->frameIPCamViewer->GetStretch());
  EXPECT_TRUE(tile->frameIPCamViewer->GetKeepAspect()) << "the demo camera keeps its shape";
}

}  // namespace
}  // namespace vistrelon
