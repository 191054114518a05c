// The grey pictures motion detection works on: their size for every camera size, the JPEG
// camera's (luma decoded at a DCT scale) against the colour picture's luma, and the camera
// session giving them for HTTP and RTSP cameras with and without pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camsim/MotionScene.h"
#include "engine/codec/JpegCodec.h"
#include "engine/codec/JpegGreyDecoder.h"
#include "engine/picture/GreyReducer.h"
#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using namespace std::chrono_literals;

namespace {

#define REQUIRE_RTSP_CAMERA() \
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build")

double MeanDifference(const GreyPicture& a, const GreyPicture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    sum += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
  return a.pixels.empty() ? 0 : sum / static_cast<double>(a.pixels.size());
}

TEST(GreyPictureTest, SizeIsTheLargestHalvingThatStaysAtLeast240Wide) {
  struct Row {
    int width, height, greyWidth, greyHeight;
  };
  const Row rows[] = {{1920, 1080, 240, 135}, {1280, 720, 320, 180}, {640, 480, 320, 240},
                      {479, 300, 479, 300},   {480, 270, 240, 135},  {3840, 2160, 480, 270},
                      {100, 50, 100, 50},     {1, 1, 1, 1},          {960, 1, 960, 1}};
  GreyReducer reducer;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(r.width + 8) * r.height, 77);
    GreyPicture grey;
    reducer.FromLuma(plane.data(), r.width + 8, r.width, r.height, grey);
    EXPECT_EQ(grey.width, r.greyWidth);
    EXPECT_EQ(grey.height, r.greyHeight);
    ASSERT_EQ(grey.pixels.size(), static_cast<std::size_t>(r.greyWidth) * r.greyHeight);
    for (std::uint8_t v : grey.pixels) ASSERT_EQ(v, 77);
    Image colour;
    colour.Allocate(r.width, r.height, PixelFormat::kBgrx32);
    std::fill(colour.pixels.begin(), colour.pixels.end(), 200);
    reducer.FromImage(colour, grey);
    EXPECT_EQ(grey.width, r.greyWidth);
    EXPECT_EQ(grey.height, r.greyHeight);
    for (std::uint8_t v : grey.pixels) ASSERT_EQ(v, 200);
  }
  GreyPicture grey;
  reducer.FromLuma(nullptr, 0, 0, 0, grey);
  EXPECT_TRUE(grey.Empty());
  Image cut;
  cut.Allocate(640, 480);
  cut.pixels.resize(100);
  reducer.FromImage(cut, grey);
  EXPECT_TRUE(grey.Empty());
}

// A 1080p camera picture: the luma decoded at 1/8 DCT scale is, to within JPEG's rounding, the
// full colour picture's luma averaged over 8 x 8 pixels; the sizes agree for every camera
// size, and a colour order mistake would show (a picture of strong colour).
TEST(GreyPictureTest, JpegGreyIsTheColourPicturesLumaAtTheSameSize) {
  camsim::MotionScript script;
  std::string error;
  ASSERT_TRUE(camsim::MotionScript::Parse("cross=0-2", script, error));
  for (auto [w, h] : {std::pair{1920, 1080}, {1280, 720}, {640, 480}, {352, 288}}) {
    SCOPED_TRACE(std::to_string(w));
    camsim::MotionScene scene(w, h, script);
    Image picture;
    scene.Render(1.0, 1, picture);
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(EncodeJpeg(picture, 85, jpeg, error)) << error;
    JpegGreyDecoder greyDecoder;
    GreyPicture fromJpeg;
    ASSERT_TRUE(greyDecoder.Decode(jpeg.data(), jpeg.size(), fromJpeg, error)) << error;
    EXPECT_EQ(greyDecoder.SourceWidth(), w);
    EXPECT_EQ(greyDecoder.SourceHeight(), h);
    JpegDecoder decoder;
    Image full;
    ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), full, error)) << error;
    GreyReducer reducer;
    GreyPicture fromColour;
    reducer.FromImage(full, fromColour);
    ASSERT_EQ(fromJpeg.width, fromColour.width);
    ASSERT_EQ(fromJpeg.height, fromColour.height);
    EXPECT_LT(MeanDifference(fromJpeg, fromColour), 2.0);
  }
  // Red and blue swapped would give another luma.
  Image red;
  red.Allocate(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint8_t* p = red.Row(y) + 3 * x;
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;  // B, G, R
    }
  std::vector<std::uint8_t> jpeg;
  ASSERT_TRUE(EncodeJpeg(red, 95, jpeg, error));
  JpegGreyDecoder greyDecoder;
  GreyPicture grey;
  ASSERT_TRUE(greyDecoder.Decode(jpeg.data(), jpeg.size(), grey, error));
  GreyReducer reducer;
  GreyPicture fromColour;
  reducer.FromImage(red, fromColour);
  EXPECT_NEAR(grey.pixels[1000], 76, 3);
  EXPECT_NEAR(fromColour.pixels[1000], 76, 1);
  // Not a JPEG: a reason, no crash.
  const std::uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12};
  EXPECT_FALSE(greyDecoder.Decode(junk, sizeof junk, grey, error));
  EXPECT_FALSE(error.empty());
}

struct GreyOwner : CameraSession::Listener {
  explicit GreyOwner(const CameraSession::Options& options)
      : loop(std::make_shared<EventLoop>()), session(loop, options, this) {}
  void OnPicture(Image&) override { ++pictures; }
  void OnEncodedFrame(const EncodedFrame&) override { ++frames; }
  void OnGreyPicture(const GreyPicture& picture, std::int64_t timeMs) override {
    // Right after its frame.
    EXPECT_GT(frames, greys);
    ++greys;
    sizes.insert({picture.width, picture.height});
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
    EXPECT_GE(timeMs, lastMs);
    lastMs = timeMs;
    last = picture;
  }
  std::shared_ptr<EventLoop> loop;
  CameraSession session;
  int pictures = 0;
  int frames = 0;
  int greys = 0;
  std::int64_t lastMs = 0;
  std::set<std::pair<int, int>> sizes;
  GreyPicture last;
};

CameraSession::Options Wanting(bool pictures, bool grey) {
  CameraSession::Options o;
  o.pictures = pictures;
  o.grey = grey;
  return o;
}

// What each wish gives from an HTTP camera of 1280 x 720 pictures.
TEST(GreyPictureTest, HttpCameraGivesWhatTheSessionWishesFor) {
  testsupport::Simulator camera({"--size", "1280x720", "--fps", "10"});
  struct Row {
    bool pictures, grey;
  };
  for (const Row r : {Row{false, true}, Row{true, true}, Row{true, false}}) {
    SCOPED_TRACE(std::to_string(r.pictures) + " " + std::to_string(r.grey));
    GreyOwner owner(Wanting(r.pictures, r.grey));
    std::string error;
    ASSERT_TRUE(owner.session.Reconnect(camera.Url(), error)) << error;
    ASSERT_TRUE(owner.loop->RunUntil([&] { return owner.frames >= 5; }, 30s));
    owner.session.Disconnect();
    EXPECT_EQ(owner.pictures > 0, r.pictures);
    if (r.grey) {
      EXPECT_EQ(owner.greys, owner.frames);
      EXPECT_EQ(owner.sizes, (std::set<std::pair<int, int>>{{320, 180}}));
      EXPECT_EQ(owner.session.Stats().sourceWidth.load(), 1280);
    } else {
      EXPECT_EQ(owner.greys, 0);
    }
  }
}

// RTSP cameras: H.264 and H.265 decoded in full for the luma plane, MJPEG over RTSP as well;
// with pictures and without.
TEST(GreyPictureTest, RtspCameraGivesGreyPicturesOfTheExpectedSize) {
  REQUIRE_RTSP_CAMERA();
  struct Row {
    const char* codec;
    const char* size;
    bool pictures;
    std::pair<int, int> grey;
  };
  const Row rows[] = {{"h264", "1280x720", false, {320, 180}},
                      {"h264", "640x480", true, {320, 240}},
                      {"h265", "640x360", false, {320, 180}},
                      {"mjpeg", "640x480", false, {320, 240}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.codec) + " " + r.size);
    testsupport::RtspCamera camera({"--codec", r.codec, "--size", r.size, "--rate", "10"});
    GreyOwner owner(Wanting(r.pictures, true));
    std::string error;
    ASSERT_TRUE(owner.session.Reconnect(camera.Url(), error)) << error;
    ASSERT_TRUE(owner.loop->RunUntil([&] { return owner.greys >= 5; }, 60s))
        << owner.frames << " frames";
    owner.session.Disconnect();
    EXPECT_EQ(owner.sizes, (std::set<std::pair<int, int>>{r.grey}));
    EXPECT_EQ(owner.pictures > 0, r.pictures);
    // A test picture, not an empty one.
    int lo = 255, hi = 0;
    for (std::uint8_t v : owner.last.pixels) {
      lo = std::min<int>(lo, v);
      hi = std::max<int>(hi, v);
    }
    EXPECT_GT(hi - lo, 50);
  }
}

}  // namespace
