// The camera viewer window over a real database and the camera simulator: layouts and the cell
// arithmetic, closing tiles, moving the selection, the capture settings menus.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/CaptureFolderInfo.h"
#include "app/TformMain.h"
#include "app/TformPTZ.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"
#include "buildpaths/BuildPaths.h"
#include "services/Language.h"
#include "services/RegIni.h"

namespace vistrelon {
namespace {

class ViewerWindowTest : public testsupport::ViewerTest {
 protected:
  // n views of one simulator, named "Camera 01" .. so that their order is known.
  void AddViews(const testsupport::Simulator& sim, int n) {
    for (int i = 1; i <= n; ++i)
      AddView(QString("Camera %1").arg(i, 2, 10, QChar('0')).toStdString(), "127.0.0.1",
              sim.Port());
  }
  static std::vector<QRect> Geometries(TformViewParent* viewer) {
    std::vector<QRect> rects;
    for (auto* tile : viewer->Tiles()) rects.push_back(tile->geometry());
    return rects;
  }
  static std::vector<int> Indexes(TformViewParent* viewer) {
    std::vector<int> indexes;
    for (auto* tile : viewer->Tiles()) indexes.push_back(tile->TileIndex());
    return indexes;
  }
  static TformViewChild* SelectedTile(TformViewParent* viewer) {
    TformViewChild* selected = nullptr;
    for (auto* tile : viewer->Tiles())
      if (tile->Selected()) {
        EXPECT_EQ(selected, nullptr) << "two tiles selected";
        selected = tile;
      }
    return selected;
  }
};

TEST(TileGridTest, CellsFollowTheTableAndTheLastColumnAndRowTakeTheRest) {
  // 800 x 600 with nine tiles: 267 x 200 cells, the last column 266 wide, the last row 200.
  const auto nine = TformViewParent::TileCells(9, 800, 600);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(nine[0], QRect(0, 0, 267, 200));
  EXPECT_EQ(nine[1], QRect(267, 0, 267, 200));
  EXPECT_EQ(nine[2], QRect(534, 0, 266, 200));
  EXPECT_EQ(nine[8], QRect(534, 400, 266, 200));

  struct Case {
    int tiles, columns, rows;
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 2, 2}, Case{4, 2, 2}, Case{5, 3, 2},
                       Case{6, 3, 2}, Case{7, 4, 2}, Case{8, 4, 2}, Case{9, 3, 3}, Case{10, 4, 3},
                       Case{12, 4, 3}, Case{13, 4, 4}, Case{16, 4, 4}}) {
    EXPECT_EQ(TformViewParent::GridFor(c.tiles), QSize(c.columns, c.rows)) << c.tiles;
    const auto cells = TformViewParent::TileCells(c.tiles, 1001, 701);
    ASSERT_EQ(static_cast<int>(cells.size()), c.tiles);
    // Every cell lies inside the area, cells do not overlap, and the grid's last column and
    // row reach the area's edges.
    const int w = 1002 / c.columns, h = 702 / c.rows;
    for (int k = 0; k < c.tiles; ++k) {
      EXPECT_EQ(cells[k].topLeft(), QPoint((k % c.columns) * w, (k / c.columns) * h)) << c.tiles;
      EXPECT_LE(cells[k].right(), 1000);
      EXPECT_LE(cells[k].bottom(), 700);
    }
    EXPECT_EQ(cells[c.columns - 1].right(), 1000) << c.tiles;
    EXPECT_EQ(cells.back().bottom(), 700) << c.tiles;
  }
  EXPECT_TRUE(TformViewParent::TileCells(0, 800, 600).empty());
  EXPECT_TRUE(TformViewParent::TileCells(17, 800, 600).empty());
}

TEST_F(ViewerWindowTest, FiveRecordsShownAllGiveThreeByTwoWithTheLastCellEmpty) {
  testsupport::Simulator sim;
  AddViews(sim, 5);
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  // Never stored: no tiles until a layout is chosen.
  EXPECT_TRUE(viewer->Tiles().empty());

  viewer->sbxViewParent->setFixedSize(900, 600);
  QCoreApplication::processEvents();
  viewer->actCameraShowAllAvailable->trigger();
  ASSERT_EQ(viewer->Tiles().size(), 5u);
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "5");
  const auto rects = Geometries(viewer);
  EXPECT_EQ(rects[0], QRect(0, 0, 300, 300));
  EXPECT_EQ(rects[2], QRect(600, 0, 300, 300));
  EXPECT_EQ(rects[3], QRect(0, 300, 300, 300));
  EXPECT_EQ(rects[4], QRect(300, 300, 300, 300));
  // The sixth cell (600, 300) is empty: no tile reaches into it.
  for (const QRect& r : rects) EXPECT_FALSE(r.contains(QPoint(700, 400)));
  EXPECT_EQ(viewer->Tiles()[0]->GetTitle(), " [100]  Camera 01  (127.0.0.1)");
  EXPECT_TRUE(WaitFor([&] { return AllConnected(viewer, 5); }));
  // The first tile is selected after a rebuild.
  EXPECT_EQ(SelectedTile(viewer), viewer->Tiles()[0]);
  EXPECT_EQ(viewer->ActiveIndex(), 0);

  // Sixteen with five records: tiles 5 .. 15 are titled by number and stay unconnected.
  viewer->actCameraViews.back()->trigger();
  ASSERT_EQ(viewer->Tiles().size(), 16u);
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "16");
  EXPECT_EQ(viewer->Tiles()[5]->GetTitle(), " [105]");
  EXPECT_EQ(viewer->Tiles()[15]->GetTitle(), " [115]");
  EXPECT_TRUE(WaitFor([&] { return AllConnected(viewer, 5); }));
  QTest::qWait(200);
  // No camera: a grey light, not the yellow of a camera that is not connected.
  EXPECT_EQ(viewer->Tiles()[15]->ConnectionLightColor(), QColor(200, 200, 200));
  EXPECT_FALSE(viewer->Tiles()[15]->frameIPCamViewer->IsConnected());

  // Show Other: 17 or letters do nothing; 0 removes every tile and keeps the stored count.
  for (const char* text : {"17", "ab"}) {
    viewer->edtCameraShowOther->setText(text);
    viewer->mnuCameraShowOtherChange();
    EXPECT_EQ(viewer->Tiles().size(), 16u) << text;
    EXPECT_TRUE(viewer->edtCameraShowOther->text().isEmpty());
  }
  viewer->edtCameraShowOther->setText("0");
  viewer->mnuCameraShowOtherChange();
  EXPECT_TRUE(viewer->Tiles().empty());
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "16");
  viewer->edtCameraShowOther->setText("3");
  viewer->mnuCameraShowOtherChange();
  EXPECT_EQ(viewer->Tiles().size(), 3u);
}

TEST_F(ViewerWindowTest, NineTilesInEightHundredBySixHundred) {
  testsupport::Simulator sim;
  AddViews(sim, 2);
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  viewer->sbxViewParent->setFixedSize(800, 600);
  QCoreApplication::processEvents();
  viewer->ShowViews(9);
  const auto rects = Geometries(viewer);
  ASSERT_EQ(rects.size(), 9u);
  EXPECT_EQ(rects[0], QRect(0, 0, 267, 200));
  EXPECT_EQ(rects[4], QRect(267, 200, 267, 200));
  EXPECT_EQ(rects[5], QRect(534, 200, 266, 200));
  EXPECT_EQ(rects[8], QRect(534, 400, 266, 200));

  // A resize re-arranges at once.
  viewer->sbxViewParent->setFixedSize(600, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(Geometries(viewer)[8], QRect(400, 200, 200, 100));
}

TEST_F(ViewerWindowTest, ClosingATileRearrangesTheRestUnlessAutoArrangeIsOff) {
  testsupport::Simulator sim;
  AddViews(sim, 4);
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  viewer->sbxViewParent->setFixedSize(800, 600);
  QCoreApplication::processEvents();
  viewer->ShowViews(4);
  ASSERT_TRUE(WaitFor([&] { return AllConnected(viewer, 4); }));

  // The close button of the second tile: it disconnects and the viewer removes it.
  QTest::mouseClick(viewer->Tiles()[1]->btnFormClose, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return viewer->Tiles().size() == 3; }));
  EXPECT_EQ(Indexes(viewer), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(Geometries(viewer), (std::vector<QRect>{QRect(0, 0, 400, 300), QRect(400, 0, 400, 300),
                                                    QRect(0, 300, 400, 300)}));
  // The next tile after the closed one is selected.
  EXPECT_EQ(SelectedTile(viewer), viewer->Tiles()[1]);

  // A maximised tile is no longer maximised after an arrangement.
  auto* tile = viewer->Tiles()[0];
  QTest::mouseClick(tile->btnFormMaximize, Qt::LeftButton);
  EXPECT_TRUE(tile->Maximized());
  EXPECT_EQ(tile->geometry(), QRect(0, 0, 800, 600));
  viewer->Arrange();
  EXPECT_FALSE(tile->Maximized());
  EXPECT_EQ(tile->geometry(), QRect(0, 0, 400, 300));
  QTest::mouseClick(tile->btnFormMaximize, Qt::LeftButton);
  EXPECT_TRUE(tile->Maximized());
  QTest::mouseClick(tile->btnFormMaximize, Qt::LeftButton);
  EXPECT_FALSE(tile->Maximized());
  EXPECT_EQ(tile->geometry(), QRect(0, 0, 400, 300));

  // Without AutoArrange the gap stays.
  delete viewer;
  WriteSetting("formViewParent1", "AutoArrange", "0");
  viewer = OpenViewer(4);
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->AutoArrange());
  viewer->sbxViewParent->setFixedSize(800, 600);
  viewer->Arrange();
  const QRect third = viewer->Tiles()[2]->geometry();
  QTest::mouseClick(viewer->Tiles()[1]->btnFormClose, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return viewer->Tiles().size() == 3; }));
  EXPECT_EQ(viewer->Tiles()[1]->geometry(), third);
}

TEST_F(ViewerWindowTest, CtrlTabMovesTheSelectionOverGapsAndTabAloneMovesNothing) {
  testsupport::Simulator sim;
  AddViews(sim, 4);
  auto* viewer = OpenViewer(4);
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->Tiles().size(), 4u);
  // Tiles at 0, 1 and 3 only.
  viewer->WMDeleteViewChild(0, 2);
  ASSERT_EQ(Indexes(viewer), (std::vector<int>{0, 1, 3}));

  viewer->Tiles()[1]->ActivateTile();
  ASSERT_EQ(viewer->ActiveIndex(), 1);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(viewer->ActiveIndex(), 3);
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                  Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 3);
  // The Camera menu's Next and Prior do the same.
  viewer->shr_Action_On_Execute(viewer->actCamera);
  viewer->actCameraPrior->trigger();
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 1);

  // Tab alone keeps the focus and the selection.
  focus = QApplication::focusWidget();
  QTest::keyClick(focus, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), focus);
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 1);

  // A press on a tile selects it; only one title bar carries the selection colour.
  QTest::mousePress(viewer->Tiles()[2]->frameIPCamViewer, Qt::LeftButton);
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 3);
  for (auto* tile : viewer->Tiles())
    EXPECT_EQ(tile->pnlTitleBar->palette().color(QPalette::Window) == SelectedTileColor(),
              tile->TileIndex() == 3);

  // Go To lists the visible tiles by title; an entry selects its tile.
  viewer->shr_Action_On_Execute(viewer->actCamera);
  QStringList titles;
  QAction* toFirst = nullptr;
  for (QAction* entry : viewer->mnuCameraGoTo->actions()) {
    if (entry->isSeparator()) continue;
    titles << entry->text();
    if (entry->text().startsWith(" [100]")) toFirst = entry;
  }
  EXPECT_EQ(titles.size(), 3);
  EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
  ASSERT_NE(toFirst, nullptr);
  toFirst->trigger();
  EXPECT_EQ(SelectedTile(viewer)->TileIndex(), 0);
}

TEST_F(ViewerWindowTest, CaptureChoicesAreWrittenAtOnceAndStoredOnesAreSelected) {
  WriteSetting("Capture", "MaxFileSize", "2000");
  WriteSetting("Capture", "MaxDuration", "7");
  WriteSetting("Capture", "FramesPerSecond", "1 / 30");
  WriteSetting("Capture", "CapOneCycle", "1");
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  const auto checked = [](QActionGroup* list) {
    return list->checkedAction() ? list->checkedAction()->text() : QString();
  };
  EXPECT_EQ(checked(viewer->mnuCameraListMaxFileSize), "2000");
  EXPECT_EQ(checked(viewer->mnuCameraListMaxDuration), "1");  // not a choice: the first
  EXPECT_EQ(checked(viewer->mnuCameraListFramesPerSecond), "1 / 30");
  EXPECT_EQ(checked(viewer->mnuCameraListCaptureDriveSpec), "C");
  EXPECT_FALSE(viewer->actCameraContinuousCapture->isChecked());

  for (QAction* entry : viewer->mnuCameraListMaxFileSize->actions())
    if (entry->text() == "250") entry->trigger();
  EXPECT_EQ(ReadSetting("Capture", "MaxFileSize"), "250");
  for (QAction* entry : viewer->mnuCameraListFramesPerSecond->actions())
    if (entry->text() == "15 / 1") entry->trigger();
  EXPECT_EQ(ReadSetting("Capture", "FramesPerSecond"), "15 / 1");
  viewer->actCameraContinuousCapture->trigger();
  EXPECT_EQ(ReadSetting("Capture", "CapOneCycle"), "0");
  viewer->actCameraContinuousCapture->trigger();
  EXPECT_EQ(ReadSetting("Capture", "CapOneCycle"), "1");
}

// The codec list names what each choice does; the choice stored is the codec's code, and a tile's
// capture takes it.
TEST_F(ViewerWindowTest, TheCodecChoiceSaysWhatItKeepsAndTheTilesCaptureTakesIt) {
  WriteSetting("Capture", "Codec", " COPY ");
  AddView("Yard", "127.0.0.1", 1);
  auto* viewer = OpenViewer(1);
  ASSERT_NE(viewer, nullptr);
  const QList<QAction*> entries = viewer->mnuCameraListCodec->actions();
  ASSERT_EQ(entries.size(), 2);
  QAction* mp42 = entries[0];
  QAction* copy = entries[1];
  EXPECT_TRUE(copy->isChecked()) << "the stored choice, read as the capture reads it";
  EXPECT_EQ(mp42->text(), "MP42 (re-encoded, with the date and time stamp)");
  EXPECT_EQ(copy->text(),
            "The camera's own frames (no re-encoding; the date and time stamp cannot be drawn "
            "into them)");
  EXPECT_EQ(viewer->Tiles().at(0)->ReadCaptureSettings().codec, "copy");

  mp42->trigger();
  EXPECT_EQ(ReadSetting("Capture", "Codec"), "MP42");
  EXPECT_EQ(viewer->Tiles().at(0)->ReadCaptureSettings().codec, "MP42");
  copy->trigger();
  EXPECT_EQ(ReadSetting("Capture", "Codec"), "copy");

  // Shown in the user's language, stored the same.
  LoadLanguageFile(std::string(buildpaths::SourceDir()) + "/data/~vistrelon.LNG");
  SetCurrentLanguage("FR", false);
  ApplyLanguageToAllForms();
  EXPECT_EQ(copy->text(), Q(Translate("CAMERA_CODEC_COPY")));
  EXPECT_TRUE(copy->text().contains("horodatage")) << copy->text().toStdString();
  EXPECT_EQ(viewer->mnuCameraCodec->title(), "Codec");
  mp42->trigger();
  EXPECT_EQ(ReadSetting("Capture", "Codec"), "MP42");
  SetCurrentLanguage("EN", false);
  ApplyLanguageToAllForms();

  // A stored text that is no choice shows, and records, the default.
  WriteSetting("Capture", "Codec", "MJPG");
  viewer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  viewer = OpenViewer(1);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->mnuCameraListCodec->actions()[0]->isChecked());
  EXPECT_EQ(viewer->Tiles().at(0)->ReadCaptureSettings().codec, "MP42");
}

// A language picked while a viewer is open reaches the forms inside it: every tile's menu and
// the palette, and back again.
TEST_F(ViewerWindowTest, ALanguageSwitchReachesTheTilesAndThePalette) {
  testsupport::Simulator sim;
  AddViews(sim, 4);
  auto* viewer = OpenViewer(4);
  ASSERT_NE(viewer, nullptr);
  auto* palette = viewer->findChild<TformPTZ*>("PTZ1");
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(viewer->Tiles().size(), 4u);
  const auto captions = [&] {
    std::vector<QString> texts;
    for (auto* tile : viewer->Tiles())
      for (QAction* entry : tile->pmIPCam->actions())
        if (!entry->isSeparator()) texts.push_back(entry->text());
    for (QWidget* w : std::initializer_list<QWidget*>{
             palette->btnPanLeft, palette->btnPanRight, palette->btnTiltUp, palette->btnTiltDown,
             palette->btnZoomIn, palette->btnZoomOut, palette->lblCommand, palette->lblTitle})
      texts.push_back(w->property("text").toString());
    return texts;
  };
  const std::vector<QString> english = captions();
  EXPECT_EQ(english.front(), "Refresh Presets");
  EXPECT_EQ(english[std::size(english) - 8], "Left");

  LoadLanguageFile(std::string(buildpaths::SourceDir()) + "/data/~vistrelon.LNG");
  SetCurrentLanguage("FR", false);
  ApplyLanguageToAllForms();
  const std::vector<QString> french = captions();
  ASSERT_EQ(french.size(), english.size());
  // Every caption changed, and each is the French text of its key.
  for (std::size_t i = 0; i < french.size(); ++i)
    EXPECT_NE(french[i], english[i]) << english[i].toStdString();
  for (auto* tile : viewer->Tiles()) {
    EXPECT_EQ(tile->mnuRefreshPresets->text(), Q(Translate("CAMERA_REFRESH_PRESETS")));
    EXPECT_EQ(tile->mnuEmbedDateTime->text(), Q(Translate("CAMERA_EMBED_DATE_TIME")));
  }
  EXPECT_EQ(palette->btnPanLeft->text(), "Gauche");

  SetCurrentLanguage("EN", false);
  ApplyLanguageToAllForms();
  EXPECT_EQ(captions(), english);
}

// Stretch Image and Keep Aspect Ratio chosen in a tile's menu are the view's: they come back
// after a layout change and in a viewer opened again.
TEST_F(ViewerWindowTest, APictureFitChosenInTheMenuIsStoredWithTheView) {
  testsupport::Simulator sim;
  const std::string key = AddView("Gate", "127.0.0.1", sim.Port(), "/video.mjpg", "1");
  auto* viewer = OpenViewer(1);
  ASSERT_NE(viewer, nullptr);
  auto* tile = viewer->Tiles().at(0);
  ASSERT_TRUE(WaitFor([&] { return tile->frameIPCamViewer->HasPicture(); }));
  tile->pmIPCamPopup();
  EXPECT_TRUE(tile->mnuKeepAspectRatio->isEnabled());
  EXPECT_FALSE(tile->mnuKeepAspectRatio->isChecked());
  EXPECT_TRUE(tile->mnuStretchImage->isChecked());
  tile->mnuKeepAspectRatio->trigger();
  tile->mnuStretchImage->trigger();
  EXPECT_TRUE(tile->frameIPCamViewer->GetKeepAspect());
  EXPECT_FALSE(tile->frameIPCamViewer->GetStretch());
  const auto stored = [&] {
    std::vector<TCameraViewRec> views;
    std::string error;
    EXPECT_TRUE(SelectAllCameraViews(views, error)) << error;
    for (const auto& v : views)
      if (v.ViewGUID == key) return v.StretchImage + v.KeepAspect;
    return std::string("none");
  };
  EXPECT_EQ(stored(), "01");

  // Another layout makes the tile anew from the view's row.
  viewer->ShowViews(2);
  viewer->ShowViews(1);
  tile = viewer->Tiles().at(0);
  EXPECT_TRUE(tile->frameIPCamViewer->GetKeepAspect());
  EXPECT_FALSE(tile->frameIPCamViewer->GetStretch());
  ASSERT_TRUE(WaitFor([&] { return tile->frameIPCamViewer->HasPicture(); }));
  tile->pmIPCamPopup();
  EXPECT_TRUE(tile->mnuKeepAspectRatio->isChecked());
  tile->mnuKeepAspectRatio->trigger();
  EXPECT_EQ(stored(), "00");
  delete viewer;
  viewer = OpenViewer(1);
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->Tiles().at(0)->frameIPCamViewer->GetKeepAspect());
  EXPECT_FALSE(viewer->Tiles().at(0)->frameIPCamViewer->GetStretch());
  delete viewer;
}

// Beside the drive choice and in the status line: the folder the recordings go to, and the
// room left there.
TEST_F(ViewerWindowTest, TheCaptureMenuAndTheStatusLineSayWhereRecordingsGo) {
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  const QString root = Q(userHome_ + "Vistrelon/Capture/");
  const QString line = viewer->actCameraCaptureFolder->text();
  EXPECT_TRUE(line.startsWith("Recordings go to " + root + " (")) << line.toStdString();
  EXPECT_TRUE(line.endsWith(" free)")) << line.toStdString();
  EXPECT_FALSE(viewer->actCameraCaptureFolder->isEnabled()) << "a statement, not a choice";
  EXPECT_EQ(viewer->lblCaptureFolder->text(), " " + line);
  EXPECT_TRUE(viewer->lblCaptureFolder->isVisibleTo(viewer));
  EXPECT_EQ(FreeBytesAt(S(root)), FreeBytesAt(userHome_)) << "a folder not made yet: its parent's";
  EXPECT_EQ(ByteCountText(999), "999 B");
  EXPECT_EQ(ByteCountText(84'200'000), "84 MB");
  EXPECT_EQ(ByteCountText(1'234'000'000), "1.2 GB");
  delete viewer;
}

TEST_F(ViewerWindowTest, OneWindowPerViewAndItsPaletteIsRemembered) {
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->objectName(), "formViewParent1");
  EXPECT_EQ(ShowForm_ViewParent(nullptr, 1), viewer);
  // Opened for the first time: the palette opens too and is remembered as open.
  auto* palette = viewer->findChild<TformPTZ*>("PTZ1");
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  EXPECT_EQ(ReadSetting("PTZ1", "ShowForm_PTZ"), "1");
  viewer->shr_Action_On_Execute(viewer->actView);
  EXPECT_TRUE(viewer->actViewShowPTZControls->isChecked());

  // Show PTZ Controls closes it; a viewer opened again leaves it closed.
  viewer->actViewShowPTZControls->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(viewer->findChild<TformPTZ*>("PTZ1"), nullptr);
  EXPECT_EQ(ReadSetting("PTZ1", "ShowForm_PTZ"), "0");
  delete viewer;
  viewer = OpenViewer(0);
  EXPECT_EQ(viewer->findChild<TformPTZ*>("PTZ1"), nullptr);
  viewer->actViewShowPTZControls->trigger();
  EXPECT_NE(viewer->findChild<TformPTZ*>("PTZ1"), nullptr);
}

TEST_F(ViewerWindowTest, BoundsAreKeptOnlyWhenAsked) {
  // Not asked: the viewer covers the work area and writes nothing.
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  viewer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ReadSetting("formViewParent1", "WIDTH"), "<none>");

  WriteSetting("formViewParent1", "SaveFormBounds", "1");
  WriteSetting("formViewParent1", "LEFT", "40");
  WriteSetting("formViewParent1", "TOP", "30");
  WriteSetting("formViewParent1", "WIDTH", "700");
  WriteSetting("formViewParent1", "HEIGHT", "520");
  viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->SaveFormBounds());
  EXPECT_EQ(viewer->pos(), QPoint(40, 30));
  EXPECT_EQ(viewer->size(), QSize(700, 520));
  viewer->move(60, 50);
  viewer->resize(720, 540);
  viewer->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ReadSetting("formViewParent1", "LEFT"), "60");
  EXPECT_EQ(ReadSetting("formViewParent1", "WIDTH"), "720");
}

TEST_F(ViewerWindowTest, TheMainWindowOpensCameraViewerOne) {
  RegIni installStore(RegIni::Mode::kRegistry, "MACHINE", home_.Path() + "etc/install.ini");
  TformMain::SetInstallPathStore(&installStore);
  auto* main = new TformMain;
  ASSERT_TRUE(ShowActive(main));
  ASSERT_TRUE(main->actViewCameraViewer1->isEnabled());
  main->actViewCameraViewer1->trigger();
  auto* viewer =
      qobject_cast<TformViewParent*>(FindFormByParam("TformViewParent", "VIEW #", "1", true, ";"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), "Camera Viewer #1");
  EXPECT_EQ(viewer->GetNotifyHandle(), main);
  // Asked again, the open viewer is brought forward instead of a second one.
  ASSERT_TRUE(ShowActive(main));
  main->actViewCameraViewer1->trigger();
  int viewers = 0;
  for (Tlform* form : Tlform::OpenForms()) viewers += qobject_cast<TformViewParent*>(form) ? 1 : 0;
  EXPECT_EQ(viewers, 1);
  delete viewer;
  delete main;
  TformMain::SetInstallPathStore(nullptr);
}

}  // namespace
}  // namespace vistrelon
