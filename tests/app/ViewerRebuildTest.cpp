// Rebuilding a viewer (Refresh, a layout, Show All, Show Other) while tiles record: a tile whose
// view stays keeps its camera and its capture; recordings that would stop end only after the
// user agreed.
#include <QAction>
#include <QPointer>
#include <filesystem>
#include <system_error>

#include "app/RecordingQuestions.h"
#include "app/TformMain.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"
#include "buildpaths/BuildPaths.h"
#include "engine/capture/CaptureCount.h"
#include "services/Language.h"
#include "services/RegIni.h"

namespace vistrelon {
namespace {

const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);

class ViewerRebuildTest : public testsupport::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    WriteSetting("Capture", "FramesPerSecond", "5 / 1");
  }
  void AddViews(const testsupport::Simulator& sim, std::initializer_list<const char*> names) {
    for (const char* name : names) AddView(name, "127.0.0.1", sim.Port());
  }
  static bool HavePictures(TformViewParent* viewer) {
    for (auto* tile : viewer->Tiles())
      if (tile->HasViewRecord() && !tile->frameIPCamViewer->HasPicture()) return false;
    return true;
  }
  static const std::string& CaptureFile(TformViewChild* tile) {
    return tile->frameIPCamViewer->CaptureEngine().CaptureFile();
  }
  static std::uintmax_t FileSize(const std::string& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
  }
  // The capture's file keeps growing (it is flushed every second).
  static bool Grows(const std::string& file) {
    const auto size = FileSize(file);
    return WaitFor([&] { return FileSize(file) > size; }, 8000);
  }
  static bool Starts(TformViewChild* tile) {
    tile->DoStartCapture();
    return tile->frameIPCamViewer->IsCapturing();
  }
  // The first tile of the viewer, recording once every tile with a view shows a picture; none
  // when that does not happen.
  static TformViewChild* FirstTileRecording(TformViewParent* viewer) {
    if (!WaitFor([&] { return HavePictures(viewer); })) return nullptr;
    TformViewChild* tile = viewer->Tiles().at(0);
    return Starts(tile) ? tile : nullptr;
  }
};

TEST_F(ViewerRebuildTest, RefreshAndLayoutChoicesKeepARunningCapture) {
  testsupport::Simulator sim, other;
  AddView("Camera 01", "127.0.0.1", sim.Port());
  const std::string secondView = AddView("Camera 02", "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  QPointer<TformViewChild> recording = FirstTileRecording(viewer);
  ASSERT_TRUE(recording);
  const std::string file = CaptureFile(recording);
  ASSERT_TRUE(Grows(file));

  // View › Refresh: the same tile, connected and recording into the same file.
  const std::int32_t framesBefore = recording->frameIPCamViewer->CaptureEngine().FrameIndex();
  viewer->actViewRefresh->trigger();
  ASSERT_TRUE(recording);
  ASSERT_EQ(viewer->Tiles().size(), 2u);
  EXPECT_EQ(viewer->Tiles()[0], recording.data());
  EXPECT_TRUE(recording->frameIPCamViewer->IsCapturing());
  EXPECT_TRUE(recording->frameIPCamViewer->IsConnected());
  EXPECT_EQ(CaptureFile(recording), file);
  EXPECT_EQ(recording->ConnectionLightColor(), kRed);
  EXPECT_GE(recording->frameIPCamViewer->CaptureEngine().FrameIndex(), framesBefore);
  EXPECT_TRUE(Grows(file));

  // Four tiles: the recording tile moves into its new cell and goes on; the two new tiles
  // have no view.
  viewer->actCameraViews.at(2)->trigger();
  ASSERT_EQ(viewer->Tiles().size(), 4u);
  EXPECT_EQ(viewer->Tiles()[0], recording.data());
  EXPECT_EQ(recording->geometry(), TformViewParent::TileCells(4, viewer->sbxViewParent->width(),
                                                              viewer->sbxViewParent->height())[0]);
  EXPECT_EQ(viewer->Tiles()[3]->GetTitle(), " [103]");
  EXPECT_TRUE(recording->frameIPCamViewer->IsCapturing());
  EXPECT_EQ(CaptureFile(recording), file);
  EXPECT_TRUE(Grows(file));
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "4");

  // The second view now points at another camera: its tile is a new one on the new address.
  // One tile: the second view leaves without a question, since it does not record.
  QPointer<TformViewChild> second = viewer->Tiles()[1];
  ASSERT_EQ(second->ViewRecord().ViewGUID, secondView);
  TCameraViewRec moved;
  moved.ViewGUID = secondView;
  moved.CameraGUID = ModelGUID("Vistrelon Camera Simulator");
  moved.Description = "Camera 02";
  moved.Enabled = moved.DisplayInView1 = "1";
  moved.HostName = "127.0.0.1";
  moved.Port = std::to_string(other.Port());
  moved.URLPath = "/video.mjpg";
  moved.StretchImage = moved.DisplayInView2 = moved.DisplayInView3 = moved.DisplayInView4 =
      moved.DisplayInView5 = "0";
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(moved, error)) << error;
  viewer->actViewRefresh->trigger();
  EXPECT_FALSE(second);
  ASSERT_EQ(viewer->Tiles().size(), 4u);
  EXPECT_EQ(viewer->Tiles()[1]->ViewRecord().Port, std::to_string(other.Port()));
  EXPECT_TRUE(WaitFor([&] { return viewer->Tiles()[1]->ConnectionLightColor() == kLime; }));
  viewer->ShowViews(1);
  ASSERT_EQ(viewer->Tiles().size(), 1u);
  EXPECT_EQ(viewer->Tiles()[0], recording.data());
  EXPECT_TRUE(dialogs_.prompts.empty());
  EXPECT_EQ(ActiveCaptureCount(), 1);
  EXPECT_TRUE(Grows(file));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ViewerRebuildTest, RecordingsThatWouldStopAreStoppedOnlyWhenTheUserAgrees) {
  testsupport::Simulator sim;
  AddViews(sim, {"Camera 01", "Camera 02", "Camera 03"});
  auto* viewer = OpenViewer(-1);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(WaitFor([&] { return HavePictures(viewer); }));
  const std::vector<TformViewChild*> before = viewer->Tiles();
  ASSERT_EQ(before.size(), 3u);
  ASSERT_TRUE(Starts(before[1]));
  ASSERT_TRUE(Starts(before[2]));
  std::vector<QRect> bounds;
  for (auto* tile : before) bounds.push_back(tile->geometry());

  // One tile, then none: each asks once, naming the two cameras that record. Declined, the
  // viewer stays as it was.
  for (int count : {1, 0}) {
    dialogs_.prompts.clear();
    viewer->ShowViews(count);
    ASSERT_EQ(dialogs_.prompts.size(), 1u) << count;
    const std::string& question = dialogs_.prompts[0];
    EXPECT_NE(question.find("[101]  Camera 02  (127.0.0.1)\r\n[102]  Camera 03  (127.0.0.1)"),
              std::string::npos)
        << question;
    EXPECT_EQ(question.find("Camera 01"), std::string::npos) << question;
    EXPECT_EQ(viewer->Tiles(), before);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i]->geometry(), bounds[i]);
    EXPECT_EQ(ActiveCaptureCount(), 2);
    EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "3");
  }
  const std::string file = CaptureFile(before[1]);
  EXPECT_TRUE(Grows(file));

  // Agreed: both recordings end with their files complete, the first tile stays.
  dialogs_.prompts.clear();
  dialogs_.answers.push_back(mrOK);
  QPointer<TformViewChild> first = before[0];
  viewer->ShowViews(1);
  EXPECT_EQ(dialogs_.prompts.size(), 1u);
  ASSERT_EQ(viewer->Tiles().size(), 1u);
  EXPECT_EQ(viewer->Tiles()[0], first.data());
  EXPECT_EQ(ActiveCaptureCount(), 0);
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "1");
  const auto size = FileSize(file);
  EXPECT_GT(size, 4096u);
  QTest::qWait(1200);
  EXPECT_EQ(FileSize(file), size);
}

TEST_F(ViewerRebuildTest, AViewThatMovesTakesItsRecordingAlongAndItsOldPlaceCannotReuseTheFiles) {
  testsupport::Simulator sim;
  AddViews(sim, {"Camera 02", "Camera 03"});
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  QPointer<TformViewChild> recording = FirstTileRecording(viewer);
  ASSERT_TRUE(recording);
  const std::string file = CaptureFile(recording);
  EXPECT_NE(file.find("cap100-"), std::string::npos) << file;

  // A view sorted before it: after Refresh the recording tile is the second one.
  AddView("Camera 01", "127.0.0.1", sim.Port());
  viewer->actViewRefresh->trigger();
  ASSERT_TRUE(recording);
  ASSERT_EQ(viewer->Tiles().size(), 2u);
  EXPECT_EQ(viewer->Tiles()[1], recording.data());
  EXPECT_EQ(recording->TileIndex(), 1);
  EXPECT_EQ(recording->objectName(), "cap101");
  EXPECT_EQ(recording->GetTitle(), " [101]  Camera 02  (127.0.0.1)");
  EXPECT_TRUE(recording->frameIPCamViewer->IsCapturing());
  EXPECT_EQ(CaptureFile(recording), file);
  EXPECT_TRUE(Grows(file));
  EXPECT_TRUE(dialogs_.prompts.empty());

  // The new tile in its old place would write the same files: it cannot start until that
  // recording ends.
  auto* newcomer = viewer->Tiles()[0];
  EXPECT_EQ(newcomer->objectName(), "cap100");
  ASSERT_TRUE(WaitFor([&] { return newcomer->frameIPCamViewer->CanCapture(); }));
  newcomer->pmIPCamPopup();
  EXPECT_FALSE(newcomer->mnuStartCapture->isEnabled());
  EXPECT_FALSE(Starts(newcomer));
  recording->DoStopCapture();
  newcomer->pmIPCamPopup();
  EXPECT_TRUE(newcomer->mnuStartCapture->isEnabled());
  EXPECT_TRUE(Starts(newcomer));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ViewerRebuildTest, TheExitQuestionCountsTheRunningRecordings) {
  testsupport::Simulator sim;
  AddViews(sim, {"Camera 01", "Camera 02"});
  RegIni installStore(RegIni::Mode::kRegistry, "MACHINE", home_.Path() + "etc/install.ini");
  TformMain::SetInstallPathStore(&installStore);
  auto* main = new TformMain;
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(WaitFor([&] { return HavePictures(viewer); }));
  for (auto* tile : viewer->Tiles()) ASSERT_TRUE(Starts(tile));

  ASSERT_TRUE(ShowActive(main));
  main->actSystemExit->trigger();
  ASSERT_EQ(dialogs_.prompts.size(), 1u);
  EXPECT_EQ(dialogs_.prompts[0],
            "Recordings running now: 2. Leaving the program ends them.\r\n\r\n" +
                Translate("~EXIT_PROGRAM"));
  // Declined: the program and both recordings go on.
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(ActiveCaptureCount(), 2);

  viewer->Tiles()[0]->DoStopCapture();
  viewer->Tiles()[1]->DoStopCapture();
  main->actSystemExit->trigger();
  ASSERT_EQ(dialogs_.prompts.size(), 2u);
  EXPECT_EQ(dialogs_.prompts[1], Translate("~EXIT_PROGRAM"));
  delete viewer;
  delete main;
  TformMain::SetInstallPathStore(nullptr);
}

// Closing a recording tile (its close button) or the viewer window asks first, as leaving the
// program does; declined, everything goes on as it was.
TEST_F(ViewerRebuildTest, ClosingATileOrTheViewerAsksBeforeRecordingsEnd) {
  testsupport::Simulator sim;
  AddViews(sim, {"Camera 01", "Camera 02", "Camera 03"});
  auto* viewer = OpenViewer(3);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(WaitFor([&] { return HavePictures(viewer); }));
  const auto tiles = viewer->Tiles();
  QPointer<TformViewChild> first = tiles[0], second = tiles[1], idle = tiles[2];
  ASSERT_TRUE(Starts(first));
  ASSERT_TRUE(Starts(second));
  const std::string file = CaptureFile(first);

  // A tile that records nothing closes without a question.
  idle->shr_TitleBar_Btn_On_Click(idle->btnFormClose);
  ASSERT_TRUE(WaitFor([&] { return idle.isNull(); }));
  EXPECT_TRUE(dialogs_.prompts.empty());

  // Declined: the tile stays, connected and recording into the same file.
  first->shr_TitleBar_Btn_On_Click(first->btnFormClose);
  QCoreApplication::processEvents();
  ASSERT_EQ(dialogs_.prompts.size(), 1u);
  EXPECT_EQ(dialogs_.prompts[0],
            "Recordings that closing ends: 1.\r\n\r\n[100]  Camera 01  "
            "(127.0.0.1)\r\n\r\nPlease confirm your choice.");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->frameIPCamViewer->IsCapturing());
  EXPECT_TRUE(first->frameIPCamViewer->IsConnected());
  EXPECT_EQ(CaptureFile(first), file);
  EXPECT_TRUE(Grows(file));

  // The window: both recordings named; declined, it stays open and both go on.
  viewer->close();
  ASSERT_EQ(dialogs_.prompts.size(), 2u);
  EXPECT_NE(
      dialogs_.prompts[1].find(": 2.\r\n\r\n[100]  Camera 01  (127.0.0.1)\r\n[101]  Camera 02"),
      std::string::npos)
      << dialogs_.prompts[1];
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(ActiveCaptureCount(), 2);

  // Agreed: the tile goes and its recording ends with its file complete.
  dialogs_.answers.push_back(mrOK);
  first->shr_TitleBar_Btn_On_Click(first->btnFormClose);
  ASSERT_TRUE(WaitFor([&] { return first.isNull(); }));
  EXPECT_EQ(ActiveCaptureCount(), 1);
  const auto size = FileSize(file);
  EXPECT_GT(size, 4096u);

  // Agreed for the window: it closes and the last recording ends.
  dialogs_.answers.push_back(mrOK);
  QPointer<TformViewParent> window = viewer;
  viewer->close();
  EXPECT_EQ(dialogs_.prompts.size(), 4u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  EXPECT_EQ(ActiveCaptureCount(), 0);
  delete window.data();
}

// Every language fills in the number and the list of cameras.
TEST_F(ViewerRebuildTest, TheQuestionsCarryTheirFiguresInEveryLanguage) {
  LoadLanguageFile(std::string(buildpaths::SourceDir()) + "/data/~vistrelon.LNG");
  for (const char* language : {"EN", "FR", "IT", "SP"}) {
    SetCurrentLanguage(language, false);
    EXPECT_EQ(ExitQuestion(0), Translate("~EXIT_PROGRAM")) << language;
    const std::string exit = ExitQuestion(3);
    EXPECT_NE(exit.find(": 3."), std::string::npos) << language << ": " << exit;
    EXPECT_EQ(exit.find("%d"), std::string::npos) << language;
    EXPECT_NE(exit.find(Translate("~EXIT_PROGRAM")), std::string::npos) << language;
    const std::string stop = StopRecordingsQuestion({"[100]  Gate  (10.0.0.7)", "[103]  Yard"});
    EXPECT_NE(stop.find(":\r\n\r\n[100]  Gate  (10.0.0.7)\r\n[103]  Yard\r\n\r\n"),
              std::string::npos)
        << language << ": " << stop;
    EXPECT_EQ(stop.find("%s"), std::string::npos) << language;
    const std::string close = CloseRecordingsQuestion({"[100]  Gate  (10.0.0.7)", "[103]  Yard"});
    EXPECT_NE(close.find(": 2.\r\n\r\n[100]  Gate  (10.0.0.7)\r\n[103]  Yard\r\n\r\n"),
              std::string::npos)
        << language << ": " << close;
  }
  SetCurrentLanguage("EN", false);
}

}  // namespace
}  // namespace vistrelon
