// The camera viewer frame against the camera simulator: the picture it shows and paints, the
// date/time stamp, snapshots and the status it reports.
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"
#include "engine/codec/JpegCodec.h"
#include "engine/session/CameraStream.h"
#include "support/CameraFrames.h"

namespace vistrelon {
namespace {

class ViewerFrameTest : public testsupport::ViewerTest {};

using testsupport::ReadFile;

bool NearWhite(const std::uint8_t* bgr) {
  return bgr[0] > 235 && bgr[1] > 235 && bgr[2] > 235;
}

TEST_F(ViewerFrameTest, ShowsAndPaintsTheCameraPictureAndReportsItsStatus) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "20"});
  Tlframe_IPCamViewer frame;
  frame.resize(200, 150);  // smaller than the picture: stretch off shows its top-left part
  frame.show();
  QSignalSpy status(&frame, &Tlframe_IPCamViewer::CameraConnectStatus);
  EXPECT_FALSE(frame.HasPicture());
  EXPECT_FALSE(frame.CanCapture());

  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= 3; }));
  EXPECT_TRUE(frame.IsConnected());
  EXPECT_TRUE(frame.HasPicture());
  EXPECT_TRUE(frame.CanCapture());
  ASSERT_GE(status.count(), 1);
  EXPECT_EQ(status.at(0).at(0).toInt(), CS_CONNECTED);
  EXPECT_EQ(frame.Picture().width, 320);
  EXPECT_EQ(frame.Picture().height, 240);

  // What is painted is the shown picture, pixel for pixel, from its top-left corner.
  frame.SetStretch(false);
  QImage painted = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const Image& picture = frame.Picture();
  for (const QPoint p : {QPoint(10, 10), QPoint(150, 100), QPoint(190, 140)}) {
    const std::uint8_t* bgr = picture.Row(p.y()) + p.x() * picture.BytesPerPixel();
    const QRgb shown = painted.pixel(p);
    EXPECT_NEAR(qRed(shown), bgr[2], 1);
    EXPECT_NEAR(qGreen(shown), bgr[1], 1);
    EXPECT_NEAR(qBlue(shown), bgr[0], 1);
  }
  EXPECT_GT(frame.FramesPainted(), 0u);

  // Disconnect keeps the last picture; the owner hears of it.
  const auto before = status.count();
  frame.Disconnect();
  EXPECT_FALSE(frame.IsConnected());
  EXPECT_TRUE(frame.HasPicture());
  EXPECT_FALSE(frame.CanCapture());
  WaitFor([&] { return status.count() > before; }, 2000);
  frame.ClearPicture();
  EXPECT_FALSE(frame.HasPicture());
}

TEST_F(ViewerFrameTest, StampsDateAndTimeIntoThePictureUntilDisconnected) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "20"});
  Tlframe_IPCamViewer frame;
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= 2; }));
  // The test picture has no white box at its corner of its own.
  const auto whiteCorner = [&] {
    int white = 0;
    const Image& p = frame.Picture();
    for (int x = 0; x < 4; ++x) white += NearWhite(p.Row(1) + x * p.BytesPerPixel()) ? 1 : 0;
    return white == 4;
  };
  ASSERT_FALSE(whiteCorner());

  frame.SetEmbedDateTime(true);
  const auto shown = frame.FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= shown + 2; }));
  EXPECT_TRUE(whiteCorner());
  // The text is drawn in black over the white box.
  int dark = 0;
  const Image& p = frame.Picture();
  for (int y = 0; y < 14 && y < p.height; ++y)
    for (int x = 0; x < 120; ++x) dark += p.Row(y)[x * p.BytesPerPixel() + 1] < 80 ? 1 : 0;
  EXPECT_GT(dark, 20);

  // A snapshot carries the stamp; a second one replaces the file.
  const std::string file = home_.Path() + "SnapShot/test-SnapShot.jpg";
  std::filesystem::create_directories(home_.Path() + "SnapShot");
  std::string error;
  ASSERT_TRUE(frame.SaveSnapshot(file, error)) << error;
  const auto first = ReadFile(file);
  JpegDecoder decoder;
  Image saved;
  ASSERT_TRUE(decoder.Decode(reinterpret_cast<const std::uint8_t*>(first.data()), first.size(),
                             saved, error))
      << error;
  EXPECT_EQ(saved.width, 320);
  EXPECT_TRUE(NearWhite(saved.Row(1) + 3));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= shown + 6; }));
  ASSERT_TRUE(frame.SaveSnapshot(file, error)) << error;
  EXPECT_NE(ReadFile(file), first);

  // Reconnect (a Disconnect first) switches the stamp off again.
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  EXPECT_FALSE(frame.GetEmbedDateTime());
  const auto again = frame.FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= again + 2; }));
  EXPECT_FALSE(whiteCorner());
}

TEST_F(ViewerFrameTest, AUrlThatCannotBeSplitIsShownWithEveryLevelOfItsText) {
  Tlframe_IPCamViewer frame;
  EXPECT_FALSE(frame.Reconnect("not a url"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].rfind(
                "Reconnect exception: Connect exception: ConnectToURL exception: ", 0),
            0u)
      << dialogs_.messages[0];
  // Shown with logging: the error log has it.
  EXPECT_NE(ErrorLogText().find("Reconnect exception"), std::string::npos);
}

// A drop that is mended keeps the date/time stamp: a capture armed through it goes on with
// stamped frames.
TEST_F(ViewerFrameTest, TheStampStaysOnThroughAnOutage) {
  testsupport::Simulator sim({"--size", "320x240", "--fps", "20"});
  Tlframe_IPCamViewer frame;
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= 2; }));
  frame.SetEmbedDateTime(true);
  ASSERT_TRUE(sim.Drop(2));
  ASSERT_TRUE(WaitFor([&] { return frame.IsReconnecting(); }));
  EXPECT_TRUE(frame.GetEmbedDateTime());
  ASSERT_TRUE(WaitFor([&] { return frame.IsConnected(); }, 15000));
  const auto shown = frame.FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= shown + 2; }));
  EXPECT_TRUE(frame.GetEmbedDateTime());
  EXPECT_TRUE(NearWhite(frame.Picture().Row(1) + 3)) << "the stamp's white box";
  // The user's Disconnect switches it off, as always.
  frame.Disconnect();
  EXPECT_FALSE(frame.GetEmbedDateTime());
}

// With "Stream"/"AutoReconnect" = 0 a camera that drops stays dropped, as it always did: no
// try, no text, the last picture as it was.
TEST_F(ViewerFrameTest, WithoutReconnectionADropLooksAsItAlwaysDid) {
  WriteSetting("Stream", "AutoReconnect", "0");
  testsupport::Simulator sim({"--size", "320x240", "--fps", "20"});
  Tlframe_IPCamViewer frame;
  frame.resize(200, 150);
  frame.show();
  QSignalSpy status(&frame, &Tlframe_IPCamViewer::CameraConnectStatus);
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= 2; }));
  const QImage live = frame.grab().toImage();
  ASSERT_TRUE(sim.Drop(30));
  ASSERT_TRUE(WaitFor([&] { return !frame.IsConnected(); }));
  const long connections = sim.Counter("connections");
  QTest::qWait(2500);
  EXPECT_EQ(sim.Counter("connections"), connections);
  EXPECT_FALSE(frame.IsReconnecting());
  EXPECT_EQ(frame.OutageText(), "");
  EXPECT_EQ(frame.grab().toImage(), live) << "the last picture, as it was";
  ASSERT_EQ(status.count(), 2);
  EXPECT_EQ(status.at(1).at(0).toInt(), CS_DISCONNECTED);
}

TEST(ViewerFrameWantedSize, IsThePictureAreaWhenStretchedAndTheCameraSizeWhenNot) {
  struct Case {
    QSize area;
    qreal ratio;
    bool stretch;
    QSize wanted;
  };
  const Case cases[] = {
      {{318, 246}, 1.0, true, {318, 246}},    // a 4 x 4 tile
      {{1278, 998}, 1.0, true, {1278, 998}},  // the same tile maximised
      {{318, 246}, 2.0, true, {636, 492}},    // device pixels on a high-density screen
      {{318, 246}, 1.5, true, {477, 369}},
      {{201, 151}, 1.25, true, {252, 189}},  // parts of a pixel round up: nothing is enlarged
      {{318, 246}, 1.0, false, {0, 0}},      // drawn 1:1: the camera's own size
      {{1278, 998}, 1.0, false, {0, 0}},
      {{0, 0}, 1.0, true, {0, 0}},  // nothing to draw into yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tlframe_IPCamViewer::WantedPictureSize(c.area, c.ratio, c.stretch), c.wanted)
        << c.area.width() << "x" << c.area.height() << " at " << c.ratio << " stretch "
        << c.stretch;
}

TEST(ViewerFrameFit, TheWholePictureAsLargeAsTheAreaAllowsCentred) {
  struct Case {
    QSize picture;
    QRect area;
    QRect fitted;
  };
  const Case cases[] = {
      {{640, 480}, {0, 0, 400, 400}, {0, 50, 400, 300}},    // 4:3 in a square: bars above, below
      {{1920, 1080}, {0, 0, 400, 300}, {0, 37, 400, 225}},  // 16:9 in 4:3
      {{640, 480}, {1, 1, 800, 300}, {201, 1, 400, 300}},   // wide area: bars left, right
      {{320, 240}, {0, 0, 1280, 960}, {0, 0, 1280, 960}},   // same shape: enlarged, no bars
      {{0, 0}, {0, 0, 200, 100}, {0, 0, 200, 100}},         // no picture: the area
      {{640, 480}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tlframe_IPCamViewer::FittedRect(c.picture, c.area), c.fitted)
        << c.picture.width() << "x" << c.picture.height();
  // Wanted in device pixels, in the camera's shape; its own size while that is not known.
  EXPECT_EQ(Tlframe_IPCamViewer::WantedFittedSize({400, 400}, 1.0, {640, 480}), QSize(400, 300));
  EXPECT_EQ(Tlframe_IPCamViewer::WantedFittedSize({400, 400}, 2.0, {640, 480}), QSize(800, 600));
  EXPECT_EQ(Tlframe_IPCamViewer::WantedFittedSize({400, 400}, 1.0, {}), QSize(0, 0));
}

// A 4:3 camera in a square frame keeps its shape: black bars above and below, the picture
// decoded at the fitted size; it wins over stretching.
TEST_F(ViewerFrameTest, KeepingTheAspectRatioShowsTheWholePictureWithBars) {
  testsupport::Simulator sim({"--size", "640x480", "--fps", "20"});
  Tlframe_IPCamViewer frame;
  frame.setFrameStyle(QFrame::NoFrame);
  frame.SetStretch(true);
  frame.SetKeepAspect(true);
  frame.resize(200, 200);
  frame.show();
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] {
    return frame.FramesShown() >= 3 && frame.Picture().width == 200 &&
           frame.Picture().height == 150;
  })) << frame.Picture().width
      << "x" << frame.Picture().height;
  EXPECT_EQ(frame.CameraPictureSize(), QSize(640, 480));
  const QImage painted = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Bars of 25 pixels above and below; the picture between them, pixel for pixel.
  for (const QPoint p : {QPoint(5, 5), QPoint(100, 24), QPoint(100, 176), QPoint(195, 195)})
    EXPECT_EQ(painted.pixel(p) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
  const Image& picture = frame.Picture();
  for (const QPoint p : {QPoint(10, 10), QPoint(100, 75), QPoint(190, 140)}) {
    const std::uint8_t* bgrx = picture.Row(p.y()) + p.x() * 4;
    const QRgb shown = painted.pixel(p + QPoint(0, 25));
    EXPECT_EQ(qRed(shown), bgrx[2]);
    EXPECT_EQ(qBlue(shown), bgrx[0]);
  }

  // Off: stretching decides again, and the picture fills the square.
  frame.SetKeepAspect(false);
  ASSERT_TRUE(WaitFor([&] { return frame.Picture().height == 200; }));
  EXPECT_EQ(frame.Picture().width, 200);
}

TEST_F(ViewerFrameTest, ASmallStretchedFrameShowsASmallPictureAndSavesTheCameraSize) {
  testsupport::Simulator sim({"--size", "640x480", "--fps", "20"});
  Tlframe_IPCamViewer frame;
  frame.SetStretch(true);
  frame.resize(150, 110);
  frame.show();
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= 3; }));
  // A picture of exactly the frame's size, in the format painted by a copy, and painted 1:1.
  const QRect area = frame.contentsRect();
  const Image& picture = frame.Picture();
  EXPECT_EQ(picture.width, area.width());
  EXPECT_EQ(picture.height, area.height());
  EXPECT_EQ(picture.format, PixelFormat::kBgrx32);
  const QImage painted = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const QPoint p : {QPoint(10, 10), QPoint(70, 50), QPoint(area.width() - 5, 40)}) {
    const std::uint8_t* bgrx = picture.Row(p.y()) + p.x() * 4;
    const QRgb shown = painted.pixel(p + area.topLeft());
    EXPECT_EQ(qRed(shown), bgrx[2]);
    EXPECT_EQ(qGreen(shown), bgrx[1]);
    EXPECT_EQ(qBlue(shown), bgrx[0]);
  }

  // The snapshot is the camera's full picture, with the stamp.
  frame.SetEmbedDateTime(true);
  const auto shown = frame.FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= shown + 2; }));
  const std::string file = home_.Path() + "snap.jpg";
  std::string error;
  ASSERT_TRUE(frame.SaveSnapshot(file, error)) << error;
  const auto bytes = ReadFile(file);
  JpegDecoder decoder;
  Image saved;
  ASSERT_TRUE(decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                             saved, error))
      << error;
  EXPECT_EQ(saved.width, 640);
  EXPECT_EQ(saved.height, 480);
  EXPECT_TRUE(NearWhite(saved.Row(1) + 3)) << "the stamp is on the saved picture";

  // Made larger (as a maximised tile is), the next frames come larger.
  frame.resize(700, 520);
  const auto resized = frame.FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= resized + 2; }));
  EXPECT_EQ(frame.Picture().width, 640);
  EXPECT_EQ(frame.Picture().height, 480);
  // Stretch off again on a small frame: drawn 1:1, so the camera's own size.
  frame.resize(150, 110);
  frame.SetStretch(false);
  const auto unstretched = frame.FramesShown();
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= unstretched + 2; }));
  EXPECT_EQ(frame.Picture().width, 640);
}

// Peak signal-to-noise ratio of a against b (same size), over the three colours, in dB.
double Psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
        sum += d * d;
    }
  const double mse = sum / (3.0 * a.width() * a.height());
  return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

TEST_F(ViewerFrameTest, AnHdCameraInASmallTileLooksAtLeastAsFaithfulAsAFullDecodeDrawnSmall) {
  // One camera-like 1920 x 1080 picture, served again and again.
  const std::string jpeg = home_.Path() + "hd.mjpg";
  std::string out;
  ASSERT_TRUE(testsupport::MakeFrames(jpeg, "1920x1080", 1, out)) << out;
  testsupport::Simulator sim({"--frames", jpeg, "--fps", "10"});
  Tlframe_IPCamViewer frame;
  frame.SetStretch(true);
  frame.resize(320, 250);  // a tile of a 4 x 4 viewer on a 1280 x 1024 screen
  frame.show();
  ASSERT_TRUE(frame.Reconnect(sim.Url()));
  ASSERT_TRUE(WaitFor([&] { return frame.FramesShown() >= 3; }));
  const QRect area = frame.contentsRect();
  ASSERT_EQ(frame.Picture().width, area.width()) << "decoded reduced";
  const QImage painted = frame.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);

  // The camera's picture in full, as the painter was given it before pictures were decoded at
  // the size shown, and the same scaled down properly (the reference).
  const auto bytes = ReadFile(jpeg);
  JpegDecoder decoder;
  Image full;
  std::string error;
  ASSERT_TRUE(decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                             full, error))
      << error;
  const QImage camera(full.pixels.data(), full.width, full.height, full.stride,
                      QImage::Format_BGR888);
  const QImage reference =
      camera.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB32);
  QImage before(area.size(), QImage::Format_RGB32);
  {
    QPainter painter(&before);
    painter.drawImage(QRect(QPoint(0, 0), area.size()), camera);
  }
  const double now = Psnr(painted, reference), then = Psnr(before, reference);
  // Measured here: about 32 dB now against 28 dB before (the old draw took every sixth pixel of
  // the full picture; the DCT-scaled decode averages them).
  EXPECT_GT(now, then + 2.0) << "now " << now << " dB, before " << then << " dB";
}

// The outage text goes beside the palette that floats over the tile, never under it.
TEST(OutageTextRoom, TheLargestPartBesideWhatCoversTheTile) {
  const QRect room(0, 0, 400, 300);
  struct Case {
    QRect covered, expected;
  } cases[] = {
      {{500, 0, 50, 50}, room},                       // elsewhere
      {{0, 0, 100, 100}, QRect(100, 0, 300, 300)},    // top-left corner: the larger side, right
      {{300, 200, 150, 150}, QRect(0, 0, 300, 300)},  // bottom-right: left of it
      {{0, 0, 120, 300}, QRect(120, 0, 280, 300)},    // the left side: right of it
      {{-10, -10, 420, 320}, room},                   // all of it: no room beside
  };
  for (const auto& c : cases) {
    const QRect got = Tlframe_IPCamViewer::RoomBeside(room, c.covered);
    EXPECT_EQ(got, c.expected) << c.covered.x() << "," << c.covered.y();
    if (got != room) {
      EXPECT_FALSE(got.intersects(c.covered));
    }
  }
}

}  // namespace
}  // namespace vistrelon
