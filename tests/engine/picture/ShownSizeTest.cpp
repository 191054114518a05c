// Pictures decoded at the size they are shown, against the camera simulator: a small shown size
// gets small 32-bit pictures, while snapshots and captures keep the camera's full size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "engine/codec/JpegCodec.h"
#include "engine/picture/NearestScale.h"
#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"
#include "support/CameraFrames.h"
#include "support/RecordingTestHelpers.h"
#include "support/RtspCamera.h"
#include "support/SessionOwner.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using namespace std::chrono_literals;

using Owner = testsupport::SessionOwner;

Image DecodeFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  JpegDecoder decoder;
  Image image;
  std::string error;
  EXPECT_TRUE(decoder.Decode(bytes.data(), bytes.size(), image, error)) << error;
  return image;
}

TEST(ShownSize, TheOwnersOptionsSayWhatIsDecodedFromTheFirstFrameOn) {
  testsupport::Simulator sim({"--size", "640x480", "--fps", "20"});
  struct Counter : CameraSession::Listener {
    void OnPicture(Image& picture) override { sizes.insert({picture.width, picture.height}); }
    void OnEncodedFrame(const EncodedFrame&) override { ++frames; }
    std::set<std::pair<int, int>> sizes;
    int frames = 0;
  };
  struct Case {
    int width, height;
    bool pictures;
    std::set<std::pair<int, int>> sizes;
  } cases[] = {
      {160, 120, true, {{160, 120}}},
      {0, 0, true, {{640, 480}}},
      // An owner that keeps only the camera's own frames: nothing is decoded.
      {160, 120, false, {}},
  };
  for (const auto& c : cases) {
    auto loop = std::make_shared<EventLoop>();
    Counter counter;
    CameraSession::Options options;
    options.autoReconnect = false;
    options.shownWidth = c.width;
    options.shownHeight = c.height;
    options.pictures = c.pictures;
    CameraSession session(loop, options, &counter);
    std::string error;
    ASSERT_TRUE(session.Reconnect(sim.Url(), error)) << error;
    ASSERT_TRUE(loop->RunUntil([&] { return counter.frames >= 4; }, 15s));
    EXPECT_EQ(counter.sizes, c.sizes) << c.width << " " << c.pictures;
    EXPECT_EQ(session.HasPicture(), c.pictures);
    session.Disconnect();
  }
}

TEST(ShownSize, ASmallTileShowsSmallPicturesButSnapshotAndCaptureKeepTheCameraSize) {
  testsupport::Simulator sim({"--size", "640x480", "--fps", "20"});
  testsupport::TempDir dir;
  Owner o(false);
  o.session.SetShownSize(150, 100);
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(o.Pictures(2));
  // Decoded at 1/4 (the smallest DCT scale that covers 150 x 100), then brought to the exact
  // size; only shown, so 32-bit.
  EXPECT_EQ(o.session.Picture().width, 150);
  EXPECT_EQ(o.session.Picture().height, 100);
  EXPECT_EQ(o.session.Picture().format, PixelFormat::kBgrx32);
  EXPECT_EQ(o.session.CameraWidth(), 640);
  EXPECT_EQ(o.session.CameraHeight(), 480);

  // A snapshot decodes the last JPEG again, in full.
  const Image& full = o.session.FullPicture();
  EXPECT_EQ(full.width, 640);
  EXPECT_EQ(full.height, 480);
  EXPECT_EQ(full.format, PixelFormat::kBgr24);
  const std::string snapshot = dir.Path() + "snap.jpg";
  ASSERT_TRUE(SaveSnapshot(o.session.FullPicture(), snapshot, error)) << error;
  const Image saved = DecodeFile(snapshot);
  EXPECT_EQ(saved.width, 640);
  EXPECT_EQ(saved.height, 480);

  // A capture that re-encodes gets full-size 24-bit pictures from its first frame on.
  const CaptureStartResult started = o.StartMjpgCapture(dir.Path());
  ASSERT_TRUE(started) << started.errorText;
  ASSERT_TRUE(o.Pictures(3));
  EXPECT_EQ(o.session.Picture().width, 640);
  EXPECT_EQ(o.session.Picture().format, PixelFormat::kBgr24);
  ASSERT_TRUE(o.RunUntil([&] { return o.session.CaptureEngine().FrameIndex() >= 8; }));
  const std::string file = o.session.CaptureEngine().CaptureFile();
  ASSERT_TRUE(o.session.StopCapture(error, false)) << error;
  auto p = recordingtest::Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["width"], "640");
  EXPECT_EQ(p["height"], "480");

  // Once the capture ends the tile gets small pictures again.
  ASSERT_TRUE(o.RunUntil([&] { return o.session.Picture().width == 150; }));
  EXPECT_EQ(o.session.Picture().format, PixelFormat::kBgrx32);
}

TEST(ShownSize, AShownSizeThatChangesGetsPicturesOfTheNewSizeFromTheNextFrames) {
  testsupport::Simulator sim({"--size", "640x480", "--fps", "20"});
  Owner o(false);
  o.session.SetShownSize(60, 40);
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(o.Pictures(2));
  EXPECT_EQ(o.session.Picture().width, 60);
  struct Case {
    int shownWidth, shownHeight;
    int width, height;
  };
  // Growing, then shrinking again. The picture is the shown size exactly when the camera's
  // covers it; a larger shown size gets the camera's own, which the painter enlarges.
  for (const Case c : {Case{100, 80, 100, 80}, Case{300, 200, 300, 200}, Case{321, 10, 321, 10},
                       Case{0, 0, 640, 480}, Case{640, 480, 640, 480}, Case{1920, 1080, 640, 480},
                       Case{700, 300, 640, 480}, Case{80, 60, 80, 60}}) {
    o.session.SetShownSize(c.shownWidth, c.shownHeight);
    // The frame being decoded now may still have the old size; the one after cannot.
    ASSERT_TRUE(o.Pictures(2));
    EXPECT_EQ(o.session.Picture().width, c.width) << c.shownWidth << "x" << c.shownHeight;
    EXPECT_EQ(o.session.Picture().height, c.height) << c.shownWidth << "x" << c.shownHeight;
  }
}

TEST(ShownSize, ACameraWhosePictureSizeChangesMidStreamIsShownAndSavedAtEachSize) {
  testsupport::TempDir dir;
  std::string out;
  const std::string big = dir.Path() + "big.mjpg", small = dir.Path() + "small.mjpg";
  ASSERT_TRUE(testsupport::MakeFrames(big, "640x480", 2, out)) << out;
  ASSERT_TRUE(testsupport::MakeFrames(small, "320x240", 2, out)) << out;
  const std::string mixed = dir.Path() + "mixed.mjpg";
  {
    std::ofstream m(mixed, std::ios::binary);
    for (const std::string& f : {big, small}) m << std::ifstream(f, std::ios::binary).rdbuf();
  }
  testsupport::Simulator sim({"--frames", mixed, "--fps", "20"});
  Owner o(false);
  o.session.SetShownSize(150, 100);
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(sim.Url(), error)) << error;
  ASSERT_TRUE(o.Pictures(12));
  // Both sizes came, each shown at the shown size.
  EXPECT_EQ(o.cameraSizes, (std::set<std::pair<int, int>>{{320, 240}, {640, 480}}));
  EXPECT_EQ(o.sizes, (std::set<std::pair<int, int>>{{150, 100}}));
  // The full picture follows the camera's size of the moment.
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(o.Pictures(1));
    const Image& full = o.session.FullPicture();
    EXPECT_EQ(full.width, o.session.CameraWidth());
    EXPECT_EQ(full.height, o.session.CameraHeight());
  }
}

TEST(ShownSize, AnRtspCameraIsShownAtTheTileSizeAndSnapshotAtItsOwn) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  testsupport::RtspCamera camera(
      {"--size", "640x480", "--rate", "15", "--pattern", "checkers-2", "--bitrate", "4000"});
  testsupport::TempDir dir;
  Owner o(false);
  o.session.SetShownSize(150, 100);
  std::string error;
  ASSERT_TRUE(o.session.Reconnect(camera.Url(), error)) << error;
  ASSERT_TRUE(o.Pictures(3));
  // Scaled on the reader thread to the drawn size exactly, 32-bit for a plain copy.
  EXPECT_EQ(o.sizes, (std::set<std::pair<int, int>>{{150, 100}}));
  EXPECT_EQ(o.session.Picture().format, PixelFormat::kBgrx32);
  EXPECT_EQ(o.session.Picture().Row(50)[3], 255);
  EXPECT_EQ(o.session.CameraWidth(), 640);

  // The snapshot converts the last decoded frame in full, not the small picture enlarged: the
  // camera shows a checkerboard of 2 x 2 pixel squares, whose edges (a change every second
  // pixel) survive only at full size; a 150-pixel-wide picture enlarged changes at most 149
  // times a row.
  const Image& full = o.session.FullPicture();
  ASSERT_EQ(full.width, 640);
  ASSERT_EQ(full.height, 480);
  EXPECT_EQ(full.format, PixelFormat::kBgr24);
  int rows = 0, edges = 0;
  for (int y = 1; y < full.height; y += 8, ++rows)
    for (int x = 1; x < full.width; ++x)
      edges += std::abs(full.Row(y)[3 * x + 1] - full.Row(y)[3 * x - 2]) > 64;
  EXPECT_GT(edges / rows, 250);
  const std::string snapshot = dir.Path() + "snap.jpg";
  ASSERT_TRUE(SaveSnapshot(o.session.FullPicture(), snapshot, error)) << error;
  const Image saved = DecodeFile(snapshot);
  EXPECT_EQ(saved.width, 640);
  EXPECT_EQ(saved.height, 480);
}

TEST(NearestScale, EachTargetPixelTakesTheSourcePixelUnderItsCentre) {
  // A 6 x 4 picture whose pixel (x, y) holds x and y, in both formats.
  for (const PixelFormat format : {PixelFormat::kBgrx32, PixelFormat::kBgr24}) {
    Image from;
    from.Allocate(6, 4, format);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        std::uint8_t* p = from.Row(y) + x * from.BytesPerPixel();
        p[0] = static_cast<std::uint8_t>(x);
        p[1] = static_cast<std::uint8_t>(y);
        p[2] = 99;
      }
    struct Case {
      int width, height;
      std::vector<int> xs, ys;  // the source column of each target column, row of each row
    };
    NearestScale scaler;
    for (const Case& c : {Case{3, 2, {1, 3, 5}, {1, 3}}, Case{4, 3, {0, 2, 3, 5}, {0, 2, 3}},
                          Case{6, 4, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}}, Case{1, 1, {3}, {2}}}) {
      Image to;
      scaler.Scale(from, to, c.width, c.height);
      ASSERT_EQ(to.width, c.width);
      ASSERT_EQ(to.height, c.height);
      EXPECT_EQ(to.format, format);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* p = to.Row(y) + x * to.BytesPerPixel();
          EXPECT_EQ(p[0], c.xs[x]) << c.width << "x" << c.height << " at " << x << "," << y;
          EXPECT_EQ(p[1], c.ys[y]) << c.width << "x" << c.height << " at " << x << "," << y;
          EXPECT_EQ(p[2], 99);
        }
    }
  }
}

}  // namespace
}  // namespace vistrelon
