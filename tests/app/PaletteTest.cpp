// The pan/tilt/zoom palette steering simulated cameras: only the selected tile of each viewer
// acts, the pad reacts only on its arrows.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/TformPTZ.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"
#include "support/CameraViews.h"
#include "support/OnvifCamera.h"

namespace vistrelon {
namespace {

// Adds a seeding helper for viewer 2 and a finder of pad pixels to the viewer fixture.
class PaletteTest : public testsupport::ViewerTest {
 protected:
  // A view of viewer 2 only.
  void AddViewOfViewer2(const std::string& description, int port) {
    // The record is filled field by field rather than from a default view, so that viewer 2's flag
    // is the only display flag set.
    testsupport::SeedView([&](vistrelon::TCameraViewRec& v) {
      v.CameraGUID = ModelGUID("Vistrelon Camera Simulator");
      v.Description = description;
      v.Enabled = "1";
      v.HostName = "127.0.0.1";
      v.Port = std::to_string(port);
      v.URLPath = "/video.mjpg";
      v.DisplayInView1 = "0";
      v.DisplayInView2 = "1";
      v.DisplayInView3 = "0";
      v.DisplayInView4 = "0";
      v.DisplayInView5 = "0";
    });
  }
  // A point of the pad's cell (column, row) where the pad does (or does not) react.
  // (Never (0, 0): QTest takes a null point for the widget's centre.)
  static QPoint PadPoint(const TformPTZ* palette, int column, int row, bool active) {
    // Scans the cell's 25 by 25 square from offset 1, which never yields (0, 0) and skips the
    // cell's first row and column, and returns the first pixel whose state matches. For cell (1,
    // 2), x runs from 26 to 49 and y from 51 to 74.
    for (int y = row * 25 + 1; y < row * 25 + 25; ++y)
      for (int x = column * 25 + 1; x < column * 25 + 25; ++x)
        if (palette->IsPadActive(x, y) == active) return {x, y};
    // The failure is recorded, but a point is still returned, so the calling test goes on.
    ADD_FAILURE() << "no such point in cell " << column << "," << row;
    return {-1, -1};
  }
};

// PadCell maps a pad pixel to a code. The up-left cell gives 8 at both (0, 0) and (24, 24), and
// any point outside the 75 by 75 pad, even a negative one, gives 0.
TEST(PadTest, CellsAndActivePixels) {
  struct Case {
    int x, y, code;
  };
  // The boundary cases swap their coordinates: (50, 49) lies in column 2 and row 1 and gives 7,
  // while (49, 50) lies in column 1 and row 2 and gives 5.
  for (const Case c :
       {Case{0, 0, 8}, Case{24, 24, 8}, Case{25, 0, 4}, Case{74, 0, 9}, Case{0, 25, 6},
        Case{37, 37, 3}, Case{50, 49, 7}, Case{0, 74, 10}, Case{49, 50, 5}, Case{74, 74, 11},
        Case{75, 10, 0}, Case{10, 75, 0}, Case{-1, 10, 0}})
    EXPECT_EQ(TformPTZ::PadCell(c.x, c.y), c.code) << c.x << "," << c.y;

  // Every cell has black or grey shapes and background; nothing else reacts.
  const TformPTZ palette;
  const QImage& pad = palette.PadPicture();
  ASSERT_EQ(pad.size(), QSize(75, 75));
  // Cell numbers run row by row: column is cell % 3 and row is cell / 3, so cell 5 covers x from
  // 50 to 74 and y from 25 to 49.
  for (int cell = 0; cell < 9; ++cell) {
    int active = 0, passive = 0;
    for (int y = (cell / 3) * 25; y < (cell / 3) * 25 + 25; ++y)
      for (int x = (cell % 3) * 25; x < (cell % 3) * 25 + 25; ++x) {
        // Alpha is masked off, so only the RGB value decides whether a pixel is black or grey.
        const QRgb c = pad.pixel(x, y) & 0xFFFFFF;
        const bool blackOrGrey = c == 0 || c == 0x808080;
        EXPECT_EQ(palette.IsPadActive(x, y), blackOrGrey);
        (blackOrGrey ? active : passive)++;
      }
    // Each cell must have both kinds of pixel, with more than 20 active and more than 100 passive
    // pixels out of its 625.
    EXPECT_GT(active, 20) << cell;
    EXPECT_GT(passive, 100) << cell;
  }
  // A point just right of the pad is not active either.
  EXPECT_FALSE(palette.IsPadActive(75, 10));
}

// The simulator serves the picture, and the ONVIF camera logs each request it receives as a line
// that NextLine reads back in order.
TEST_F(PaletteTest, AnOnvifViewIsSteeredThroughItsPtzServiceInClickOrder) {
  testsupport::Simulator sim;
  testsupport::OnvifCamera camera({"--user", "op", "--password", "pw", "--clock-offset", "3600"});
  testsupport::SeedView([&](TCameraViewRec& v) {
    v.Description = "Hall";
    v.Enabled = v.DisplayInView1 = "1";
    v.HostName = "127.0.0.1";
    v.Port = std::to_string(sim.Port());
    v.URLPath = "/video.mjpg";
    v.UserName = "op";
    v.Password = "pw";
    v.OnvifAddress = camera.DeviceAddress();
  });
  // A camera whose model has no pan/tilt/zoom templates.
  testsupport::SeedView([&](TCameraViewRec& v) {
    v.Description = "Plain";
    v.Enabled = v.DisplayInView1 = "1";
    v.HostName = "127.0.0.1";
    v.Port = std::to_string(sim.Port());
    v.URLPath = "/video.mjpg";
    v.CameraGUID = ModelGUID("< ? >");
  });
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  auto* palette = viewer->findChild<TformPTZ*>("PTZ1");
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(viewer->Tiles().size(), 2u);
  // The plain tile is selected first, so the palette shows what a camera without templates allows.
  TformViewChild* plain = viewer->Tiles().at(1);
  plain->ActivateTile();
  ASSERT_TRUE(plain->Selected());
  // Buttons of commands the camera lacks are greyed; the command line stays for raw requests.
  for (QWidget* w : std::initializer_list<QWidget*>{palette->btnPanLeft, palette->btnTiltUp,
                                                    palette->btnZoomIn, palette->imgCameraPosition})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(palette->edtCommand->isEnabled());
  TformViewChild* tile = viewer->Tiles().at(0);
  tile->ActivateTile();
  ASSERT_TRUE(tile->Selected());
  for (QWidget* w : std::initializer_list<QWidget*>{palette->btnPanLeft, palette->btnTiltUp,
                                                    palette->btnZoomIn, palette->imgCameraPosition})
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(palette->edtCommand->isEnabled()) << "an ONVIF camera takes no raw HTTP request";
  // An active pixel of the up-left cell, then pan right and zoom in. As the expected lines show,
  // each one becomes a ContinuousMove followed by a Stop, and up-left is -0.5 pan and +0.5 tilt.
  QTest::mouseClick(palette->imgCameraPosition, Qt::LeftButton, Qt::NoModifier,
                    PadPoint(palette, 0, 0, true));
  QTest::mouseClick(palette->btnPanRight, Qt::LeftButton);
  QTest::mouseClick(palette->btnZoomIn, Qt::LeftButton);
  ASSERT_TRUE(WaitForCameraCommands(30000));
  for (const char* e :
       {"ptz ContinuousMove -0.500 0.500 0.000", "ptz Stop", "ptz ContinuousMove 0.500 0.000 0.000",
        "ptz Stop", "ptz ContinuousMove 0.000 0.000 0.500", "ptz Stop"}) {
    std::string line;
    // Reading the lines one by one checks that the camera received the commands in the order they
    // were clicked.
    ASSERT_TRUE(camera.NextLine(line)) << e;
    EXPECT_EQ(line, e);
  }
  // The simulator logging nothing shows that the commands went through the ONVIF service alone.
  EXPECT_TRUE(SimulatorCommands(sim).empty()) << "no HTTP template was used";

  // The presets come from the device, and one is recalled by its name.
  ASSERT_TRUE(WaitFor([&] { return tile->frameIPCamViewer->HasPicture(); }));
  // Presets are refreshed only once the picture has arrived.
  tile->mnuRefreshPresets->trigger();
  ASSERT_TRUE(WaitForCameraCommands(30000));
  ASSERT_TRUE(WaitFor([&] { return tile->mnuGotoPresetPosition->actions().size() == 1; }));
  QAction* home = tile->mnuGotoPresetPosition->actions().at(0);
  EXPECT_EQ(home->text(), "Home");
  tile->pmIPCam->close();
  home->trigger();
  ASSERT_TRUE(WaitForCameraCommands(30000));
  std::string line;
  ASSERT_TRUE(camera.NextLine(line));
  // The menu shows the preset's name, Home, but the recall reaches the camera as GotoPreset 1.
  EXPECT_EQ(line, "ptz GotoPreset 1");
}

// As the assertions below check, first and second become the two tiles of viewer, and other
// becomes the only tile of viewer2.
TEST_F(PaletteTest, OnlyTheSelectedTileOfEachViewerSteersItsCamera) {
  testsupport::Simulator first, second, other;
  AddView("A first", "127.0.0.1", first.Port());
  AddView("B second", "127.0.0.1", second.Port());
  AddViewOfViewer2("C other", other.Port());
  auto* viewer2 = ShowForm_ViewParent(nullptr, 2);
  ASSERT_NE(viewer2, nullptr);
  viewer2->ShowViews(1);
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  auto* palette = viewer->findChild<TformPTZ*>("PTZ1");
  ASSERT_NE(palette, nullptr);
  const auto tiles = viewer->Tiles();
  ASSERT_EQ(tiles.size(), 2u);
  // The second tile is selected in viewer while viewer2's only tile stays selected, so one
  // steering action should reach both cameras.
  tiles[1]->ActivateTile();
  ASSERT_TRUE(tiles[1]->Selected());
  ASSERT_FALSE(tiles[0]->Selected());
  ASSERT_TRUE(viewer2->Tiles().at(0)->Selected());

  // A background pixel of the up-left cell: nothing is sent.
  QTest::mouseClick(palette->imgCameraPosition, Qt::LeftButton, Qt::NoModifier,
                    PadPoint(palette, 0, 0, false));
  // The arrow with the right button: nothing either.
  const QPoint upLeft = PadPoint(palette, 0, 0, true);
  // The right button on an active pixel sends nothing, just as the left button on a background
  // pixel does.
  QTest::mouseClick(palette->imgCameraPosition, Qt::RightButton, Qt::NoModifier, upLeft);
  QTest::qWait(50);
  // Waiting for the camera commands first means an unwanted request would already have arrived
  // before the empty checks run.
  ASSERT_TRUE(WaitForCameraCommands(15000));
  EXPECT_TRUE(SteeringCommands(first).empty());
  EXPECT_TRUE(SteeringCommands(second).empty());
  EXPECT_TRUE(SteeringCommands(other).empty());

  // The up-left arrow: move sub-code 8 reaches the selected tile's camera of each viewer.
  QTest::mouseClick(palette->imgCameraPosition, Qt::LeftButton, Qt::NoModifier, upLeft);
  QTest::qWait(50);
  ASSERT_TRUE(WaitForCameraCommands(15000));
  EXPECT_TRUE(SteeringCommands(first).empty());
  EXPECT_EQ(SteeringCommands(second), (std::vector<std::string>{"/ptz?move=upleft"}));
  EXPECT_EQ(SteeringCommands(other), (std::vector<std::string>{"/ptz?move=upleft"}));
  const std::string moved = SimulatorState(second);
  // One up-left step leaves the moved camera's pan and tilt at -32 each.
  EXPECT_NE(moved.find("pan=-32\r\n"), std::string::npos) << moved;
  EXPECT_NE(moved.find("tilt=-32\r\n"), std::string::npos) << moved;

  // Buttons and the command line.
  viewer2->Tiles().at(0)->Deselect(TileButtonFaceColor());
  // viewer2's tile was deselected just before, so these commands reach only second, and other
  // keeps its single command.
  QTest::mouseClick(palette->btnPanRight, Qt::LeftButton);
  QTest::mouseClick(palette->btnZoomIn, Qt::LeftButton);
  palette->edtCommand->setText("  ptz?tilt=down ");
  QTest::keyClick(palette->edtCommand, Qt::Key_Return);
  // On Return the text is trimmed of its spaces, and the request reaches the camera with a leading
  // slash.
  EXPECT_EQ(palette->edtCommand->text(), "ptz?tilt=down");
  QTest::qWait(50);
  ASSERT_TRUE(WaitForCameraCommands(15000));
  const auto commands = SteeringCommands(second);
  // Four commands are the earlier up-left one plus the two buttons and the command line.
  ASSERT_EQ(commands.size(), 4u);
  // The camera gets them in the order they were given.
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 1, commands.end()),
            (std::vector<std::string>{"/ptz?pan=right", "/ptz?zoom=in", "/ptz?tilt=down"}));
  EXPECT_EQ(SteeringCommands(other).size(), 1u);
  EXPECT_TRUE(SteeringCommands(first).empty());
}

}  // namespace
}  // namespace vistrelon
