// Motion detection on the simulator's scripted scene: the two-minute script run in-process the
// way a JPEG camera's pictures reach the detector (rendered at the script's times, encoded as
// the camera does, decoded to grey at 1/8 DCT scale), and one crossing over the real network
// path (the simulator serving the scene, a camera session wishing for grey pictures).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camsim/MotionScene.h"
#include "engine/codec/JpegCodec.h"
#include "engine/codec/JpegGreyDecoder.h"
#include "engine/motion/MotionDetector.h"
#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using namespace std::chrono_literals;

namespace {

TEST(MotionSceneTest, ScriptsAreReadOrRefusedWithTheReason) {
  camsim::MotionScript script;
  std::string error;
  ASSERT_TRUE(camsim::MotionScript::Parse("cross=10-14,40-43@0.2;bright=60*1.5;night=80;loop=120",
                                          script, error))
      << error;
  ASSERT_EQ(script.crossings.size(), 2u);
  EXPECT_EQ(script.crossings[0].start, 10);
  EXPECT_EQ(script.crossings[0].end, 14);
  EXPECT_EQ(script.crossings[0].centre, 0.7);
  EXPECT_EQ(script.crossings[1].centre, 0.2);
  EXPECT_EQ(script.brightAt, 60);
  EXPECT_EQ(script.brightGain, 1.5);
  EXPECT_EQ(script.nightAt, 80);
  EXPECT_EQ(script.loop, 120);
  ASSERT_TRUE(camsim::MotionScript::Parse("", script, error));
  EXPECT_TRUE(script.crossings.empty());
  EXPECT_EQ(script.brightAt, -1);
  for (const char* bad :
       {"cross=14-10", "cross=10", "cross=a-b", "cross=1-2@1.5", "cross=", "bright=-3",
        "bright=5*0", "night=", "dawn=3", "loop=x", "cross=1-2;fog"}) {
    SCOPED_TRACE(bad);
    error.clear();
    EXPECT_FALSE(camsim::MotionScript::Parse(bad, script, error));
    EXPECT_NE(error.find("bad script item"), std::string::npos);
  }
}

// The cells of grid rows first..last masked.
std::string MaskRows(int first, int last) {
  std::string zones(kMotionGridColumns * kMotionGridRows, '0');
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < kMotionGridColumns; ++c) zones[r * kMotionGridColumns + c] = '1';
  return zones;
}

struct Event {
  std::int64_t startMs = 0;
  std::int64_t endMs = -1;
  double peak = 0;
};

// Two minutes at 5 pictures a second: three crossings seen (one of them in the full noise of
// the night), one inside masked cells, a step of the whole picture's brightness and the noise
// of the night; every crossing seen gives exactly one event starting within 1 s of its start,
// nothing else gives any.
TEST(MotionSceneTest, TwoMinuteScriptGivesOneEventPerCrossingAndNoOther) {
  camsim::MotionScript script;
  std::string error;
  ASSERT_TRUE(camsim::MotionScript::Parse("cross=10-14,40-43,85-89@0.2,100-104;bright=60;night=70",
                                          script, error));
  camsim::MotionScene scene(1920, 1080, script);
  MotionSettings settings;
  // The masked crossing's figure (its middle at 0.2 of the height, a quarter of it tall) lies
  // in the grid's top three rows.
  settings.zones = MaskRows(0, 2);
  MotionDetector detector(settings);
  JpegGreyDecoder greyDecoder;
  Image picture;
  GreyPicture grey;
  std::vector<std::uint8_t> jpeg;
  std::vector<Event> events;
  constexpr int kFps = 5;
  for (int i = 0; i <= 120 * kFps; ++i) {
    const std::int64_t timeMs = i * 1000 / kFps;
    scene.Render(timeMs / 1000.0, static_cast<std::uint64_t>(i), picture);
    ASSERT_TRUE(EncodeJpeg(picture, 80, jpeg, error)) << error;
    ASSERT_TRUE(greyDecoder.Decode(jpeg.data(), jpeg.size(), grey, error)) << error;
    ASSERT_EQ(grey.width, 240);
    ASSERT_EQ(grey.height, 135);
    const MotionDecision d = detector.Feed(grey, timeMs);
    if (d.started) events.push_back({d.eventStartMs});
    if (d.moving || d.ended) {
      ASSERT_FALSE(events.empty());
      events.back().peak = std::max(events.back().peak, d.changedPercent);
    }
    if (d.ended) events.back().endMs = timeMs;
  }
  std::string seen;
  for (const Event& e : events)
    seen += std::to_string(e.startMs) + ".." + std::to_string(e.endMs) + " peak " +
            std::to_string(e.peak) + "%; ";
  ASSERT_EQ(events.size(), 3u) << seen;
  const std::int64_t crossings[] = {10000, 40000, 100000};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(seen);
    EXPECT_GE(events[i].startMs, crossings[i] - 1000);
    EXPECT_LE(events[i].startMs, crossings[i] + 1000);
    // Over once the figure has left; the figure covers about 2 % of the picture.
    EXPECT_GT(events[i].endMs, crossings[i] + 3000);
    EXPECT_LT(events[i].endMs, crossings[i] + 8000);
    EXPECT_GT(events[i].peak, 1.0);
  }
}

// The detector as an owner of a camera session uses it.
struct MotionOwner : CameraSession::Listener {
  explicit MotionOwner(const CameraSession::Options& options)
      : loop(std::make_shared<EventLoop>()), session(loop, options, this) {}
  void OnPicture(Image&) override { ++pictures; }
  void OnGreyPicture(const GreyPicture& picture, std::int64_t timeMs) override {
    ++greys;
    width = picture.width;
    height = picture.height;
    const MotionDecision d = detector.Feed(picture, timeMs);
    if (d.started) {
      ++started;
      startMs = d.eventStartMs;
    }
    if (d.ended) {
      ++ended;
      endMs = timeMs;
    }
    lastMs = timeMs;
  }

  std::shared_ptr<EventLoop> loop;
  MotionDetector detector{MotionSettings{}};
  CameraSession session;
  int pictures = 0;
  int greys = 0;
  int width = 0;
  int height = 0;
  int started = 0;
  int ended = 0;
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::int64_t lastMs = 0;
};

// The simulator serves a 1080p scene with one crossing; a session that wants only grey pictures
// gets them at 240 x 135 and the detector sees one event, which ends, and no other after it.
TEST(MotionSceneTest, OneCrossingOverTheNetworkGivesOneEvent) {
  testsupport::Simulator camera(
      {"--scene", "motion", "--size", "1920x1080", "--fps", "8", "--script", "cross=4-7"});
  CameraSession::Options options;
  options.pictures = false;
  options.grey = true;
  MotionOwner owner(options);
  std::string error;
  ASSERT_TRUE(owner.session.Reconnect(camera.Url(), error)) << error;
  ASSERT_TRUE(owner.loop->RunUntil([&] { return owner.ended > 0; }, 120s))
      << owner.greys << " grey pictures, " << owner.started << " events";
  // Three seconds of pictures more, still after the crossing.
  const std::int64_t until = owner.endMs + 3000;
  ASSERT_TRUE(owner.loop->RunUntil([&] { return owner.lastMs >= until; }, 60s));
  owner.session.Disconnect();
  EXPECT_EQ(owner.started, 1);
  EXPECT_EQ(owner.ended, 1);
  EXPECT_EQ(owner.pictures, 0);
  EXPECT_EQ(owner.width, 240);
  EXPECT_EQ(owner.height, 135);
  EXPECT_LT(owner.startMs, owner.endMs);
}

}  // namespace
