// Camera tiles over the camera simulator: the connection light through capture, the limit of two
// captures, snapshots, presets, and cameras that do not answer.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "app/CameraCommandQueue.h"
#include "app/TformPlayAVIFile.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"
#include "engine/capture/CaptureCount.h"
#include "engine/codec/JpegCodec.h"
#include "framework/Tlframe_CXGrid.h"
#include "services/AppSettings.h"
#include "services/CaptureFolders.h"
#include "support/RecordingTestHelpers.h"
#include "support/RtspCamera.h"

namespace vistrelon {
namespace {

const QColor kYellow(255, 255, 0);
const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);

class CameraTileTest : public testsupport::ViewerTest {
 protected:
  static bool HasPicture(TformViewChild* tile) { return tile->frameIPCamViewer->HasPicture(); }
  static std::vector<QString> PresetCaptions(TformViewChild* tile) {
    std::vector<QString> captions;
    for (QAction* a : tile->mnuGotoPresetPosition->actions()) captions.push_back(a->text());
    return captions;
  }
  // An enabled rtsp view "Drive" of viewer 1 on the RTSP test camera.
  static void SeedRtspView(const testsupport::RtspCamera& camera, const std::string& model = "",
                           const std::string& user = "", const std::string& password = "") {
    testsupport::SeedView([&](vistrelon::TCameraViewRec& v) {
      v = testsupport::DefaultView("Drive", "127.0.0.1", std::to_string(camera.Port()), "/cam");
      v.CameraGUID = model;
      v.DisplayInView1 = "1";
      v.Protocol = "rtsp";
      v.UserName = user;
      v.Password = password;
    });
  }
};

TEST_F(CameraTileTest, TheLightTurnsLimeThenRedWhileCapturingAndLimeAfterStop) {
  testsupport::Simulator sim;
  AddView("Gate", "127.0.0.1", sim.Port());
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->objectName(), "cap100");
  ASSERT_TRUE(WaitForPicture(tile));

  // Capture choices of the viewer: one second of duration is not offered, 1 minute is.
  WriteSetting("Capture", "FramesPerSecond", "5 / 1");
  tile->pmIPCamPopup();
  ASSERT_TRUE(tile->mnuStartCapture->isEnabled());
  EXPECT_FALSE(tile->mnuStopCapture->isEnabled());
  tile->mnuStartCapture->trigger();
  ASSERT_TRUE(tile->frameIPCamViewer->IsCapturing())
      << (dialogs_.messages.empty() ? "" : dialogs_.messages[0]);
  EXPECT_EQ(tile->ConnectionLightColor(), kRed);
  // Today's weekday folder under the capture root of the home's file system.
  const std::string file = tile->frameIPCamViewer->CaptureEngine().CaptureFile();
  EXPECT_EQ(file, userHome_ + "Vistrelon/Capture/" +
                      WeekdayFolder(std::chrono::system_clock::now()) + "cap100-a.avi");
  EXPECT_EQ(tile->frameIPCamViewer->CaptureEngine().StreamName(), "Gate");
  EXPECT_EQ(tile->frameIPCamViewer->CaptureEngine().FramesPerSecond(), 5);
  ASSERT_TRUE(
      WaitFor([&] { return tile->frameIPCamViewer->CaptureEngine().FramesFlushed() >= 5; }, 30000));

  tile->pmIPCamPopup();
  EXPECT_FALSE(tile->mnuStartCapture->isEnabled());
  ASSERT_TRUE(tile->mnuStopCapture->isEnabled());
  tile->mnuStopCapture->trigger();
  EXPECT_FALSE(tile->frameIPCamViewer->IsCapturing());
  EXPECT_EQ(tile->ConnectionLightColor(), kLime);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_GT(std::filesystem::file_size(file), 4096u);

  // Disconnect: yellow, the picture stays, Reconnect is offered again.
  tile->pmIPCamPopup();
  tile->mnuDisconnect->trigger();
  EXPECT_EQ(tile->ConnectionLightColor(), kYellow);
  tile->pmIPCamPopup();
  EXPECT_TRUE(tile->mnuReconnect->isEnabled());
  EXPECT_TRUE(tile->mnuSaveSnapshot->isEnabled());
  EXPECT_FALSE(tile->mnuStartCapture->isEnabled());
  EXPECT_FALSE(tile->mnuEmbedDateTime->isEnabled());
  tile->mnuReconnect->trigger();
  EXPECT_TRUE(WaitFor([&] { return tile->ConnectionLightColor() == kLime; }));
}

// An rtsp view plays through the RTSP source; its camera commands stay HTTP on port 80.
TEST_F(CameraTileTest, AnRtspViewShowsTheCamerasPictures) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  const std::string password = "p:@/w";
  testsupport::RtspCamera camera({"--size", "320x240", "--rate", "10", "--auth", "digest", "--user",
                                  "admin", "--password", password});
  SeedRtspView(camera, ModelGUID("Vistrelon Camera Simulator"), "admin", password);
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->ViewRecord().Protocol, "rtsp");
  ASSERT_TRUE(WaitForPicture(tile));
  const Image& picture = tile->frameIPCamViewer->Picture();
  // Decoded at most at the camera's size (smaller when the tile is smaller).
  EXPECT_FALSE(picture.Empty());
  EXPECT_LE(picture.width, 320);
  EXPECT_LE(picture.height, 240);
  const CameraCommandTarget target = tile->CommandTarget();
  EXPECT_EQ(target.hostName, "127.0.0.1");
  EXPECT_EQ(target.port, "80");
  EXPECT_EQ(target.password, password);
}

// What a user does with an RTSP camera: view it, record its own H.264 frames with the viewer's
// "copy" codec, and find the recording in the footage browser.
TEST_F(CameraTileTest, AnRtspViewsCopyCaptureKeepsItsH264AndIsListedAsFootage) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  testsupport::RtspCamera camera({"--size", "640x360", "--rate", "15", "--key-interval", "15"});
  SeedRtspView(camera);
  WriteSetting("Capture", "Codec", "copy");
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(WaitForPicture(tile));
  tile->pmIPCamPopup();
  tile->mnuStartCapture->trigger();
  ASSERT_TRUE(tile->frameIPCamViewer->IsCapturing())
      << (dialogs_.messages.empty() ? "" : dialogs_.messages[0]);
  const std::string file = tile->frameIPCamViewer->CaptureEngine().CaptureFile();
  ASSERT_TRUE(
      WaitFor([&] { return tile->frameIPCamViewer->CaptureEngine().FrameIndex() >= 30; }, 20000));
  tile->pmIPCamPopup();
  tile->mnuStopCapture->trigger();
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0];

  // The camera's frames at its own size, whatever the tile showed; they decode without an error.
  auto p = recordingtest::Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["width"], "640");
  EXPECT_EQ(p["height"], "360");
  EXPECT_EQ(p["title"], "Drive");
  EXPECT_EQ(recordingtest::PacketFlags(file).substr(0, 1), "K");
  EXPECT_EQ(recordingtest::DecodeErrors(file), "");

  ShowForm_PlayAVIFile(nullptr, 0);
  auto* browser = qobject_cast<TformPlayAVIFile*>(FindFormByName("formPlayAVIFile"));
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->frameAVIFiles->RowCount(), 1);
  EXPECT_EQ(browser->frameAVIFiles->CellText(0, 0), "Drive");
  EXPECT_EQ(Q(std::filesystem::path(file).parent_path().string()),
            browser->frameAVIFiles->CellText(0, 3));
  browser->close();
}

// The strip below the picture: the camera's size, its rate and bitrate, and while recording a
// red REC with the time and the file's size; the viewer's View menu hides it.
TEST_F(CameraTileTest, TheStatusStripShowsSizeRateBitrateAndTheRecording) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "10"});
  AddView("Gate", "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  auto* tile = viewer->Tiles().at(0);
  EXPECT_EQ(viewer->Tiles().at(1)->ConnectionLightColor(), QColor(200, 200, 200))
      << "an empty tile has no camera state to show";
  ASSERT_TRUE(WaitFor([&] { return tile->StatusStripText().contains("fps"); }, 15000));
  const QString live = tile->StatusStripText();
  EXPECT_TRUE(live.startsWith("320×240 · ")) << live.toStdString();
  EXPECT_TRUE(live.contains(" Mbit/s")) << live.toStdString();
  EXPECT_FALSE(live.contains("REC"));
  EXPECT_TRUE(tile->lblStatusStrip->isVisibleTo(tile));

  tile->DoStartCapture();
  ASSERT_TRUE(tile->frameIPCamViewer->IsCapturing());
  ASSERT_TRUE(WaitFor([&] { return tile->StatusStripText().contains("REC 00:00:0"); }));
  ASSERT_TRUE(WaitFor([&] { return tile->StatusStripText().contains(" KB"); }, 8000))
      << tile->StatusStripText().toStdString();
  EXPECT_TRUE(tile->StatusStripText().contains("#e00000")) << "in red";
  tile->DoStopCapture();
  ASSERT_TRUE(WaitFor([&] { return !tile->StatusStripText().contains("REC"); }));

  viewer->actViewShowTileStatus->trigger();
  EXPECT_FALSE(tile->lblStatusStrip->isVisibleTo(tile));
  EXPECT_EQ(ReadSetting("formViewParent1", "ShowTileStatus"), "0");
  delete viewer;
}

TEST_F(CameraTileTest, AThirdCaptureIsRefusedWhileTwoRun) {
  testsupport::Simulator sim;
  for (const char* name : {"A", "B", "C"}) AddView(name, "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(-1);
  ASSERT_NE(viewer, nullptr);
  const auto tiles = viewer->Tiles();
  ASSERT_EQ(tiles.size(), 3u);
  ASSERT_TRUE(WaitFor(
      [&] { return HasPicture(tiles[0]) && HasPicture(tiles[1]) && HasPicture(tiles[2]); }));
  ASSERT_EQ(ActiveCaptureCount(), 0);
  tiles[0]->DoStartCapture();
  tiles[1]->DoStartCapture();
  ASSERT_EQ(ActiveCaptureCount(), 2);
  tiles[2]->pmIPCamPopup();
  EXPECT_FALSE(tiles[2]->mnuStartCapture->isEnabled());
  EXPECT_EQ(tiles[2]->mnuStartCapture->toolTip(),
            "2 captures are running, the most there can be at once; stop one to start this one.");
  tiles[2]->DoStartCapture();
  EXPECT_FALSE(tiles[2]->frameIPCamViewer->IsCapturing());
  EXPECT_EQ(ActiveCaptureCount(), 2);
  EXPECT_EQ(tiles[2]->ConnectionLightColor(), kLime);

  // One stops: the third may start.
  tiles[0]->DoStopCapture();
  tiles[2]->pmIPCamPopup();
  EXPECT_TRUE(tiles[2]->mnuStartCapture->isEnabled());
  EXPECT_EQ(tiles[2]->mnuStartCapture->toolTip(), tiles[2]->mnuStartCapture->text());
  tiles[2]->DoStartCapture();
  EXPECT_TRUE(tiles[2]->frameIPCamViewer->IsCapturing());
  // Closing the viewer ends both captures.
  delete viewer;
  EXPECT_EQ(ActiveCaptureCount(), 0);
}

// Each snapshot keeps a file of its own, named by the tile and the time, and the message says
// where it went.
TEST_F(CameraTileTest, EachSnapshotGetsItsOwnFileWithTheStampWhenOn) {
  testsupport::Simulator sim;
  AddView("Porch", "127.0.0.1", sim.Port());
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  tile->pmIPCamPopup();
  EXPECT_FALSE(tile->mnuSaveSnapshot->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return HasPicture(tile); }));
  tile->pmIPCamPopup();
  ASSERT_TRUE(tile->mnuSaveSnapshot->isEnabled());

  const QDateTime when(QDate(2026, 3, 4), QTime(14, 5, 9));
  EXPECT_EQ(tile->SnapshotFileName(when),
            home_.Path() + "SnapShot/cap100-SnapShot-20260304-140509.jpg");
  tile->mnuSaveSnapshot->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  const std::string prefix = "The snapshot was saved successfully.\r\n\r\n";
  ASSERT_EQ(dialogs_.messages[0].rfind(prefix, 0), 0u) << dialogs_.messages[0];
  const std::string first = dialogs_.messages[0].substr(prefix.size());
  EXPECT_EQ(first.rfind(home_.Path() + "SnapShot/cap100-SnapShot-", 0), 0u) << first;
  ASSERT_TRUE(std::filesystem::exists(first));
  const auto firstSize = std::filesystem::file_size(first);

  // With the stamp on, the next snapshot goes to a file of its own and shows the white box;
  // the first stays as it was (two within one second are numbered).
  tile->pmIPCamPopup();
  ASSERT_TRUE(tile->mnuEmbedDateTime->isEnabled());
  EXPECT_FALSE(tile->mnuEmbedDateTime->isChecked());
  tile->mnuEmbedDateTime->trigger();
  tile->pmIPCamPopup();
  EXPECT_TRUE(tile->mnuEmbedDateTime->isChecked());
  const auto shown = tile->frameIPCamViewer->FramesShown();
  ASSERT_TRUE(WaitFor([&] { return tile->frameIPCamViewer->FramesShown() >= shown + 2; }));
  tile->mnuSaveSnapshot->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  const std::string file = dialogs_.messages[1].substr(prefix.size());
  EXPECT_NE(file, first);
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(std::filesystem::file_size(first), firstSize);
  tile->mnuSaveSnapshot->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 3u);
  EXPECT_NE(dialogs_.messages[2], dialogs_.messages[1]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.Path() + "SnapShot"),
                          std::filesystem::directory_iterator{}),
            3);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> jpeg(std::istreambuf_iterator<char>(in), {});
  Image saved;
  std::string error;
  JpegDecoder decoder;
  ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), saved, error)) << error;
  const std::uint8_t* corner = saved.Row(1) + 3;
  EXPECT_GT(corner[0], 235);
  EXPECT_GT(corner[1], 235);
  EXPECT_GT(corner[2], 235);
  // No error was logged for a snapshot that worked.
  EXPECT_EQ(ErrorLogText().find("SaveSnapshot"), std::string::npos);
}

TEST_F(CameraTileTest, PresetsAreReadWhenTheCameraAnswersAndGoToReachesIt) {
  testsupport::Simulator sim;
  AddView("Yard", "127.0.0.1", sim.Port());
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  // Listed once the camera answers, without Refresh Presets and without a menu popping up.
  ASSERT_TRUE(WaitFor([&] { return tile->mnuGotoPresetPosition->isEnabled(); }));
  ASSERT_TRUE(tile->frameIPCamViewer->IsConnected());
  EXPECT_EQ(SimulatorCommands(sim), (std::vector<std::string>{"/preset?list"}));
  EXPECT_FALSE(tile->pmIPCam->isVisible());
  EXPECT_GE(PresetCaptions(tile).size(), 2u);

  // Refresh Presets asks again and opens the menu on the fresh list.
  tile->ShowContextMenu(tile->mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(tile->mnuRefreshPresets->isEnabled());
  tile->pmIPCam->close();
  tile->mnuRefreshPresets->trigger();
  ASSERT_TRUE(WaitFor([&] { return SimulatorCommands(sim).size() == 2u; }));
  ASSERT_TRUE(WaitFor([&] { return tile->pmIPCam->isVisible(); }));
  EXPECT_EQ(SimulatorCommands(sim), (std::vector<std::string>{"/preset?list", "/preset?list"}));
  // Sorted without regard to case; the menu opened again with the preset list in it.
  const auto captions = PresetCaptions(tile);
  ASSERT_GE(captions.size(), 2u);
  EXPECT_TRUE(std::is_sorted(
      captions.begin(), captions.end(),
      [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
  EXPECT_TRUE(tile->mnuGotoPresetPosition->isVisible());
  tile->pmIPCam->close();

  // Going to a preset sends its name and the camera moves.
  const std::string before = SimulatorState(sim);
  QAction* preset = tile->mnuGotoPresetPosition->actions().back();
  preset->trigger();
  ASSERT_TRUE(WaitForCameraCommands(15000));
  const auto commands = SimulatorCommands(sim);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[2], "/preset?goto=" + preset->text().toStdString());
  EXPECT_NE(SimulatorState(sim).substr(0, 30), before.substr(0, 30));

  // When the camera is gone, a refresh empties and disables the submenu.
  tile->frameIPCamViewer->Disconnect();
  tile->pmIPCamPopup();
  EXPECT_FALSE(tile->mnuRefreshPresets->isEnabled());
  EXPECT_FALSE(tile->mnuGotoPresetPosition->isEnabled());
}

TEST_F(CameraTileTest, CamerasThatDoNotAnswerHangNeitherTheWindowNorTheTest) {
  testsupport::SilentPeer silent;
  testsupport::Simulator stalled({"--stall"});
  const testsupport::ReservedPort refused;
  AddView("Refused", "127.0.0.1", refused.Port());
  AddView("Silent", "127.0.0.1", silent.Port());
  AddView("Stalled", "127.0.0.1", stalled.Port());
  QElapsedTimer timer;
  timer.start();
  auto* viewer = OpenViewer(-1);
  ASSERT_NE(viewer, nullptr);
  EXPECT_LT(timer.elapsed(), 3000);
  const auto tiles = viewer->Tiles();
  ASSERT_EQ(tiles.size(), 3u);

  // The refused camera ends its connection by itself: its light is yellow again.
  EXPECT_TRUE(WaitFor([&] {
    return tiles[0]->ConnectionLightColor() == kYellow &&
           !tiles[0]->frameIPCamViewer->IsConnected();
  }));

  // A preset refresh of a camera that never answers: the window goes on meanwhile.
  auto* silentTile = tiles[1];
  ASSERT_TRUE(WaitFor([&] { return silentTile->frameIPCamViewer->IsConnected(); }));
  silentTile->pmIPCamPopup();
  ASSERT_TRUE(silentTile->mnuRefreshPresets->isEnabled());
  timer.restart();
  silentTile->mnuRefreshPresets->trigger();
  EXPECT_LT(timer.elapsed(), 500);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  // Ten ticks while the refresh is still waiting for its answer.
  ASSERT_TRUE(WaitFor([&] { return ticks >= 10; }, 30000));
  EXPECT_GT(CommandPool().activeThreadCount(), 0) << "the refresh had ended before the ticks came";
  // The request gives up within its ten seconds; nothing is offered.
  EXPECT_TRUE(WaitForCameraCommands(15000));
  EXPECT_FALSE(silentTile->mnuGotoPresetPosition->isEnabled());
  EXPECT_TRUE(dialogs_.messages.empty());

  // A command to the silent camera does not block either.
  silentTile->ActivateTile();
  timer.restart();
  silentTile->WMCameraCommand(CC_MOVE, "3", 0);
  EXPECT_LT(timer.elapsed(), 500);

  // Closing the viewer with a stalled and a silent camera ends in bounded time.
  timer.restart();
  delete viewer;
  EXPECT_LT(timer.elapsed(), 8000);
}

// The picture a stretched frame should hold: its own size when the camera's covers it, else the
// camera's, which the painter enlarges.
QSize ExpectedPicture(Tlframe_IPCamViewer* frame, QSize camera) {
  const QSize area = frame->contentsRect().size();
  return area.width() <= camera.width() && area.height() <= camera.height() ? area : camera;
}

TEST_F(CameraTileTest, AMaximisedTileGetsLargerPicturesFromTheNextFramesAndSmallerOnesBack) {
  testsupport::Simulator sim({"--size", "640x480", "--fps", "20"});
  AddView("Gate", "127.0.0.1", sim.Port(), "/video.mjpg", "1");
  auto* viewer = OpenViewer(16);
  ASSERT_NE(viewer, nullptr);
  auto* tile = viewer->Tiles().at(0);
  auto* frame = tile->frameIPCamViewer;
  ASSERT_TRUE(WaitFor([&] { return HasPicture(tile) && frame->FramesShown() >= 3; }));
  const auto pictureSize = [&] { return QSize(frame->Picture().width, frame->Picture().height); };
  const QSize small = frame->contentsRect().size();
  EXPECT_EQ(pictureSize(), ExpectedPicture(frame, {640, 480}));
  EXPECT_LT(small.width(), 640) << "a tile of sixteen is smaller than the camera's picture";

  tile->shr_TitleBar_Btn_On_Click(tile->btnFormMaximize);
  ASSERT_GT(frame->contentsRect().width(), small.width());
  auto shown = frame->FramesShown();
  // The frame being decoded when the size changed may be the old size; the next is the new.
  ASSERT_TRUE(WaitFor([&] { return frame->FramesShown() >= shown + 2; }));
  EXPECT_EQ(pictureSize(), ExpectedPicture(frame, {640, 480}));
  EXPECT_GT(pictureSize().width(), small.width());

  tile->shr_TitleBar_Btn_On_Click(tile->btnFormMaximize);
  EXPECT_EQ(frame->contentsRect().size(), small);
  shown = frame->FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame->FramesShown() >= shown + 2; }));
  EXPECT_EQ(pictureSize(), small);
  delete viewer;
}

// A view that records on motion shows it in its tile: the border comes with the simulator's
// crossing and goes after it, and neither the still, noisy street before it nor the brightness
// step after it brings it.
TEST_F(CameraTileTest, AMotionViewsTileShowsItsBorderWhileSomethingCrosses) {
  // Scene time runs from the simulator's first picture: never ahead of this clock.
  QElapsedTimer clock;
  clock.start();
  testsupport::Simulator sim(
      {"--size", "640x360", "--fps", "10", "--scene", "motion", "--script", "cross=6-9;bright=15"});
  testsupport::SeedView([&](TCameraViewRec& v) {
    v = testsupport::DefaultView("Street", "127.0.0.1", std::to_string(sim.Port()), "/video.mjpg");
    v.CameraGUID = testsupport::ModelKey("Vistrelon Camera Simulator");
    v.DisplayInView1 = "1";
    v.StretchImage = "1";
    v.RecordMode = "motion";
  });
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  auto* frame = tile->frameIPCamViewer;
  ASSERT_TRUE(frame->MotionDetectionOn());
  std::vector<std::pair<bool, qint64>> changes;
  QObject::connect(frame, &Tlframe_IPCamViewer::MotionChanged,
                   [&](bool moving) { changes.emplace_back(moving, clock.elapsed()); });
  const QPoint edge =
      frame->contentsRect().topLeft() + QPoint(1, frame->contentsRect().height() / 2);
  const auto borderShown = [&] {
    return frame->grab().toImage().pixelColor(edge) == Tlframe_IPCamViewer::MotionBorderColor();
  };
  ASSERT_TRUE(WaitFor([&] { return frame->MotionShown(); }, 40000)) << "the crossing is seen";
  EXPECT_GE(changes.front().second, 6000) << "nothing moved before the crossing";
  EXPECT_TRUE(borderShown());
  ASSERT_TRUE(WaitFor([&] { return !frame->MotionShown(); }, 30000)) << "the event ends";
  EXPECT_FALSE(borderShown());
  // Past the brightness step: at least 20 s of scene shown.
  ASSERT_TRUE(WaitFor([&] { return frame->FramesShown() >= 200; }, 90000));
  ASSERT_EQ(changes.size(), 2u) << "one event, begun and ended";
  EXPECT_TRUE(changes[0].first);
  EXPECT_FALSE(changes[1].first);
  EXPECT_FALSE(frame->MotionShown());

  // The view no longer records on motion: no detection, no border.
  TCameraViewRec plain = tile->ViewRecord();
  plain.RecordMode = "continuous";
  tile->SetViewRecord(plain);
  EXPECT_FALSE(frame->MotionDetectionOn());
}

// The painted frame at a point, against the picture there: how much darker it is shown.
double Dimming(Tlframe_IPCamViewer* frame, const QPoint& p) {
  const QImage painted = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const Image& picture = frame->Picture();
  const std::uint8_t* bgr = picture.Row(p.y() - frame->contentsRect().top()) +
                            (p.x() - frame->contentsRect().left()) * picture.BytesPerPixel();
  const int shown = qRed(painted.pixel(p)) + qGreen(painted.pixel(p)) + qBlue(painted.pixel(p));
  return static_cast<double>(shown) / std::max(1, bgr[0] + bgr[1] + bgr[2]);
}

TEST_F(CameraTileTest, ACameraThatDropsComesBackWithoutAClickAndTheTileSaysWhatHappens) {
  const testsupport::ReservedPort port;
  const std::vector<std::string> options = {"--port",  port.Text(), "--size",
                                            "320x240", "--fps",     "15"};
  auto sim = std::make_unique<testsupport::Simulator>(options);
  AddView("Gate", "127.0.0.1", port.Port());
  auto* tile = OpenOneTile();
  ASSERT_NE(tile, nullptr);
  auto* frame = tile->frameIPCamViewer;
  ASSERT_TRUE(WaitForPicture(tile));
  EXPECT_EQ(frame->OutageText(), "");
  const QPoint corner(frame->contentsRect().left() + 4, frame->contentsRect().top() + 4);
  EXPECT_NEAR(Dimming(frame, corner), 1.0, 0.05) << "live: shown as it is";

  // Killed: yellow, the last picture dimmed, and a line saying since when and what follows.
  sim.reset();
  ASSERT_TRUE(WaitFor([&] { return tile->ConnectionLightColor() == kYellow; }));
  EXPECT_TRUE(frame->IsReconnecting());
  EXPECT_TRUE(HasPicture(tile));
  const QString text = frame->OutageText();
  EXPECT_TRUE(text.startsWith("No picture since ")) << text.toStdString();
  EXPECT_TRUE(text.contains(" - reconnecting")) << text.toStdString();
  EXPECT_NEAR(Dimming(frame, corner), 0.5, 0.08) << "away: the picture is dimmed";
  tile->pmIPCamPopup();
  EXPECT_TRUE(tile->mnuDisconnect->isEnabled()) << "the tries can be stopped";
  EXPECT_FALSE(tile->mnuStartCapture->isEnabled());

  // Started again on the same port: lime again, no click needed.
  sim = std::make_unique<testsupport::Simulator>(options);
  ASSERT_TRUE(WaitFor([&] { return tile->ConnectionLightColor() == kLime; }, 15000));
  const auto shown = frame->FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame->FramesShown() >= shown + 2; }));
  EXPECT_EQ(frame->OutageText(), "");
  EXPECT_NEAR(Dimming(frame, corner), 1.0, 0.05);

  // A capture stays armed through an outage, and the light stays red.
  tile->DoStartCapture();
  ASSERT_TRUE(frame->IsCapturing());
  EXPECT_EQ(tile->ConnectionLightColor(), kRed);
  ASSERT_TRUE(sim->Drop(2));
  ASSERT_TRUE(WaitFor([&] { return frame->IsReconnecting(); }));
  EXPECT_EQ(tile->ConnectionLightColor(), kRed);
  EXPECT_TRUE(frame->IsCapturing());
  ASSERT_TRUE(WaitFor([&] { return frame->IsConnected(); }, 15000));
  EXPECT_EQ(tile->ConnectionLightColor(), kRed);
  // Stopped while the camera is away: yellow.
  ASSERT_TRUE(sim->Drop(30));
  ASSERT_TRUE(WaitFor([&] { return frame->IsReconnecting(); }));
  tile->DoStopCapture();
  EXPECT_EQ(tile->ConnectionLightColor(), kYellow);
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0];
}

// Disconnect and closing the tile end the tries; a refused login is never tried again.
TEST_F(CameraTileTest, NoFurtherConnectionAfterDisconnectClosingOrARefusedLogin) {
  testsupport::Simulator sim({"--size", "160x120", "--fps", "15"});
  testsupport::Simulator login({"--auth", "basic"});
  AddView("A", "127.0.0.1", sim.Port());
  AddView("B", "127.0.0.1", sim.Port());
  AddView("C", "127.0.0.1", login.Port());
  auto* viewer = OpenViewer(-1);
  ASSERT_NE(viewer, nullptr);
  const auto tiles = viewer->Tiles();
  ASSERT_EQ(tiles.size(), 3u);
  ASSERT_TRUE(WaitFor([&] { return HasPicture(tiles[0]) && HasPicture(tiles[1]); }));
  ASSERT_TRUE(sim.Drop(60));
  ASSERT_TRUE(WaitFor([&] {
    return tiles[0]->frameIPCamViewer->IsReconnecting() &&
           tiles[1]->frameIPCamViewer->IsReconnecting();
  }));
  tiles[0]->pmIPCamPopup();
  tiles[0]->mnuDisconnect->trigger();
  EXPECT_FALSE(tiles[0]->frameIPCamViewer->IsReconnecting());
  EXPECT_EQ(tiles[0]->frameIPCamViewer->OutageText(), "");
  QTest::mouseClick(tiles[1]->btnFormClose, Qt::LeftButton);
  const long connections = sim.Counter("connections");
  QTest::qWait(3500);  // past the tries at 1 s and 3 s
  EXPECT_EQ(sim.Counter("connections"), connections);
  EXPECT_EQ(login.Counter("requests"), 1);
  auto* refused = viewer->Tiles().back();
  EXPECT_EQ(refused->ConnectionLightColor(), kYellow);
  EXPECT_EQ(refused->frameIPCamViewer->OutageText(), "No picture: wrong user name or password");
}

}  // namespace
}  // namespace vistrelon
