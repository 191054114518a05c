// The motion detector's decisions on small synthetic grey pictures: a textured still scene with
// noise, objects, light changes, masks and sizes, ten pictures a second.
#include "engine/motion/MotionDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vistrelon;

namespace {

// 240 x 135 pictures every 100 ms, which is ten a second.
constexpr int kWidth = 240;
constexpr int kHeight = 135;
constexpr std::int64_t kStepMs = 100;

// A still scene with coarse blotches and fine detail, as a street seen small.
GreyPicture Texture(int width, int height, unsigned seed) {
  // A value is 120, plus coarse blotches of ±50, plus fine stripes of ±25, plus integer jitter in
  // [-10, 10] from rng() % 21 - 10, clamped to 0..255. The same seed gives the same scene.
  GreyPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<std::size_t>(width) * height);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0, 6.283);
  const double a = phase(rng), b = phase(rng), c = phase(rng);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double v = 120 + 50 * std::sin(x * 0.07 + a) * std::cos(y * 0.09 + b) +
                       25 * std::sin((x + 2 * y) * 0.31 + c) + static_cast<double>(rng() % 21) - 10;
      p.pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  return p;
}

void AddNoise(GreyPicture& p, double sigma, std::mt19937& rng) {
  // A sigma of zero leaves the picture alone and uses no random numbers.
  if (sigma <= 0) return;
  std::normal_distribution<double> n(0, sigma);
  for (auto& v : p.pixels) v = static_cast<std::uint8_t>(std::clamp(v + n(rng), 0.0, 255.0));
}

// The box painted in one grey value.
void Box(GreyPicture& p, int x0, int y0, int w, int h, int value) {
  // The box is clipped to the picture, so x0 may be negative or far outside. CrossingX's -10000
  // paints nothing.
  for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x)
      p.pixels[static_cast<std::size_t>(y) * p.width + x] = static_cast<std::uint8_t>(value);
}

// Lift adds to the texture instead of painting over it, so a faint object keeps the scene's detail
// under it.
void Lift(GreyPicture& p, int x0, int y0, int w, int h, int amount) {
  for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) {
      auto& v = p.pixels[static_cast<std::size_t>(y) * p.width + x];
      v = static_cast<std::uint8_t>(std::clamp(v + amount, 0, 255));
    }
}

void Gain(GreyPicture& p, double gain) {
  // Gain scales the whole picture like an exposure change, and bright pixels saturate: 200 * 1.4 =
  // 280 gives 255.
  for (auto& v : p.pixels) v = static_cast<std::uint8_t>(std::clamp(v * gain, 0.0, 255.0));
}

// x of an object of width w crossing the picture from fromMs to toMs; far outside otherwise.
int CrossingX(std::int64_t t, std::int64_t fromMs, std::int64_t toMs, int w, int width = kWidth) {
  if (t < fromMs || t > toMs) return -10000;
  // The object moves linearly from x = -w, just off the left edge, to x = width, just off the
  // right edge. For example, with w = 24 from 4000 to 8000, at t = 6000 this is -24 + 264 * 2000 /
  // 4000 = 108.
  return static_cast<int>(-w + (width + w) * (t - fromMs) / (toMs - fromMs));
}

// The cells of grid rows first..last masked.
std::string MaskRows(int first, int last) {
  // Zones hold one character per grid cell, row by row, and '1' masks a cell.
  std::string zones(kMotionGridColumns * kMotionGridRows, '0');
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < kMotionGridColumns; ++c) zones[r * kMotionGridColumns + c] = '1';
  return zones;
}

// The defaults are a minimum area of 1 percent, no zones and a minimum duration of 400 ms.
MotionSettings With(int sensitivity, double minArea = 1.0, std::string zones = {},
                    std::int64_t minDurationMs = 400) {
  MotionSettings s;
  s.sensitivity = sensitivity;
  s.minAreaPercent = minArea;
  s.zones = std::move(zones);
  s.minDurationMs = minDurationMs;
  return s;
}

struct Case {
  const char* name;
  MotionSettings settings;
  std::int64_t lengthMs;
  // The picture at t, drawn on a copy of the still scene (noise is the painter's to add).
  std::function<void(GreyPicture&, std::int64_t, std::mt19937&)> paint;
  // This is the number of started events expected.
  int events;
  std::int64_t firstStartFrom = 0;  // the first event's start lies in [from, to]
  std::int64_t firstStartTo = 0;
  // Brightness and noise must change nothing at all: no picture shows this much area, and
  // none is taken for a change of the whole scene.
  bool nothingSeen = false;
  bool sceneChange = false;  // some picture is a change of the whole scene
};

struct Outcome {
  int started = 0;
  int ended = 0;
  std::vector<std::int64_t> starts;
  bool consistent = true;  // started only when not moving before, ended only when moving
  double peak = 0;         // the largest changed area of a picture
  bool sceneChange = false;
};

Outcome RunCase(const Case& c) {
  // Every case gets a fresh detector, the same still scene (seed 7) and the same noise seed (11),
  // so runs repeat exactly. Pictures come at 0, 100, … lengthMs inclusive.
  MotionDetector detector(c.settings);
  const GreyPicture still = Texture(kWidth, kHeight, 7);
  std::mt19937 rng(11);
  Outcome out;
  bool moving = false;
  for (std::int64_t t = 0; t <= c.lengthMs; t += kStepMs) {
    GreyPicture picture = still;
    c.paint(picture, t, rng);
    const MotionDecision d = detector.Feed(picture, t);
    out.peak = std::max(out.peak, d.changedPercent);
    out.sceneChange = out.sceneChange || d.sceneChanged;
    if (d.started) {
      // A start must come when the previous decision was not moving. It must itself be moving,
      // with its event starting no later than now.
      out.consistent = out.consistent && !moving && d.moving && d.eventStartMs <= t;
      ++out.started;
      out.starts.push_back(d.eventStartMs);
    }
    if (d.ended) {
      out.consistent = out.consistent && moving && !d.moving;
      ++out.ended;
    }
    // Without a start or an end, the moving state must carry over unchanged.
    if (!d.started && !d.ended) out.consistent = out.consistent && d.moving == moving;
    moving = d.moving;
  }
  return out;
}

void Noise(GreyPicture& p, std::mt19937& rng) {
  // Sigma 2 is the noise most cases use.
  AddNoise(p, 2.0, rng);
}

TEST(MotionDetectorTest, DecisionsOnSyntheticPictures) {
  // This builds a painter for a square of side `size` at row y, crossing from `from` to `to`, with
  // the usual noise.
  const auto crossing = [](int y, int size, int value, std::int64_t from, std::int64_t to) {
    return [=](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
      Box(p, CrossingX(t, from, to, size), y, size, size, value);
      Noise(p, rng);
    };
  };
  const std::vector<Case> cases = {
      {"still, without noise", With(5), 20000, [](GreyPicture&, std::int64_t, std::mt19937&) {}, 0},
      {"noise only", With(5), 30000,
       [](GreyPicture& p, std::int64_t, std::mt19937& rng) { AddNoise(p, 3.0, rng); }, 0, 0, 0,
       true},
      {"strong noise at the highest sensitivity", With(10), 30000,
       [](GreyPicture& p, std::int64_t, std::mt19937& rng) { AddNoise(p, 10.0, rng); }, 0, 0, 0,
       true},
      {"noise growing fourfold over 10 s", With(7), 30000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // Sigma stays at 2 until 5 s, then rises linearly to 8 at 15 s; at 10 s it is 5.
         AddNoise(p, 2.0 + 6.0 * std::clamp((t - 5000) / 10000.0, 0.0, 1.0), rng);
       },
       0, 0, 0, true},
      {"object crossing", With(5), 15000, crossing(60, 24, 30, 4000, 8000), 1, 4000, 4700},
      {"two crossings", With(5), 20000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // A bright square and, later, a dark square cross on different rows. Each must give its
         // own event.
         Box(p, CrossingX(t, 3000, 6000, 24), 80, 24, 24, 230);
         Box(p, CrossingX(t, 11000, 14000, 24), 30, 24, 24, 20);
         Noise(p, rng);
       },
       2, 3000, 3700},
      {"brightness step up", With(5), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // A sudden 40 % gain over the whole picture must count as neither motion nor a change of
         // the scene.
         if (t >= 5000) Gain(p, 1.4);
         Noise(p, rng);
       },
       0, 0, 0, true},
      {"brightness step down", With(10), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         if (t >= 5000) Gain(p, 0.6);
         Noise(p, rng);
       },
       0, 0, 0, true},
      {"brightness rising by 40 % over 3 s (a cloud moves away)", With(10), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // The gain rises from 1.0 at 5 s to 1.4 at 8 s; at 6.5 s it is 1.2.
         Gain(p, 1.0 + 0.4 * std::clamp((t - 5000) / 3000.0, 0.0, 1.0));
         Noise(p, rng);
       },
       0, 0, 0, true},
      {"a small step of the exposure, 6 %", With(10), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         if (t >= 5000) Gain(p, 1.06);
         Noise(p, rng);
       },
       0, 0, 0, true},
      {"brightness falling to 60 % over 2 s", With(10), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // The gain falls from 1.0 at 5 s to 0.6 at 7 s.
         Gain(p, 1.0 - 0.4 * std::clamp((t - 5000) / 2000.0, 0.0, 1.0));
         Noise(p, rng);
       },
       0, 0, 0, true},
      {"an object crossing while the light changes", With(5), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // The gain is applied after the box, so the object brightens with the scene. The start
         // must still fall in 4000..4700.
         Box(p, CrossingX(t, 4000, 8000, 24), 60, 24, 24, 30);
         Gain(p, 1.0 + 0.4 * std::clamp((t - 5000) / 3000.0, 0.0, 1.0));
         Noise(p, rng);
       },
       1, 4000, 4700},
      {"the whole scene changes (night switch)", With(5), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // A texture of the same size from another seed replaces the scene. This must be marked as
         // a scene change, with no event.
         if (t >= 5000) p = Texture(kWidth, kHeight, 99);
         Noise(p, rng);
       },
       0, 0, 0, false, true},
      {"crossing inside masked cells", With(5, 1.0, MaskRows(1, 2)), 15000,
       crossing(18, 24, 30, 4000, 8000), 0},
      {"the same crossing unmasked", With(5, 1.0, MaskRows(5, 8)), 15000,
       crossing(18, 24, 30, 4000, 8000), 1, 4000, 4700},
      {"object below the minimum area", With(5, 1.0), 15000, crossing(60, 10, 30, 4000, 8000), 0},
      {"the same object with a smaller minimum area", With(5, 0.1), 15000,
       crossing(60, 10, 30, 4000, 8000), 1, 4000, 4700},
      {"a change shorter than the minimum duration", With(5, 1.0, {}, 400), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // The box is present only at 5000, 5100 and 5200. That is too short for 400 ms, but with
         // 200 ms it gives one event starting exactly at 5000.
         if (t >= 5000 && t < 5300) Box(p, 100, 50, 30, 30, 20);
         Noise(p, rng);
       },
       0},
      {"the same change with a shorter minimum duration", With(5, 1.0, {}, 200), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         if (t >= 5000 && t < 5300) Box(p, 100, 50, 30, 30, 20);
         Noise(p, rng);
       },
       1, 5000, 5000},
      {"faint object at the highest sensitivity", With(10), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // A lift of only 7 grey levels over noise of sigma 2. The wider start window, up to 5000,
         // allows for a later detection.
         Lift(p, CrossingX(t, 4000, 8000, 30), 50, 30, 30, 7);
         Noise(p, rng);
       },
       1, 4000, 5000},
      {"faint object at the lowest sensitivity", With(1), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         Lift(p, CrossingX(t, 4000, 8000, 30), 50, 30, 30, 7);
         Noise(p, rng);
       },
       0},
      {"strong object at the lowest sensitivity", With(1), 15000, crossing(50, 30, 250, 4000, 8000),
       1, 4000, 4700},
      {"the picture's size changes", With(5), 15000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // Only the size differs from the still scene (same seed). The change of size must give no
         // event and no scene change.
         if (t >= 5000) p = Texture(320, 180, 7);
         Noise(p, rng);
       },
       0},
      {"an object that stops and stays", With(5), 40000,
       [](GreyPicture& p, std::int64_t t, std::mt19937& rng) {
         // The box is off-picture before 4 s. It then moves 1 px per 20 ms from x = 0 and stops at
         // x = 100 at 6 s, staying for 34 s. Standing still must not start a second event.
         Box(p, t < 4000 ? -100 : std::min<int>(100, static_cast<int>((t - 4000) / 20)), 50, 30, 30,
             20);
         Noise(p, rng);
       },
       1, 4000, 4700},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the case's name.
    SCOPED_TRACE(c.name);
    const Outcome out = RunCase(c);
    EXPECT_TRUE(out.consistent);
    EXPECT_EQ(out.started, c.events);
    EXPECT_EQ(out.sceneChange, c.sceneChange);
    if (c.nothingSeen) {
      // The peak must stay below half a percent of the picture.
      EXPECT_LT(out.peak, 0.5);
    }
    // Every event but one still going on at the end has ended.
    EXPECT_GE(out.ended, out.started - 1);
    // Event counts were checked above, so only the first start's window is checked here.
    if (c.events > 0 && !out.starts.empty()) {
      EXPECT_GE(out.starts.front(), c.firstStartFrom);
      EXPECT_LE(out.starts.front(), c.firstStartTo);
    }
  }
}

// The event ends endAfterMs after the last picture with the area, and the first started when
// the minimum duration was reached.
TEST(MotionDetectorTest, EventBeginsAfterTheMinimumDurationAndEndsAfterTheQuietTime) {
  MotionSettings s = With(5, 1.0, {}, 600);
  // An event ends 2 s after the last picture with the object.
  s.endAfterMs = 2000;
  MotionDetector detector(s);
  const GreyPicture still = Texture(kWidth, kHeight, 7);
  std::mt19937 rng(3);
  std::int64_t startedAt = -1, endedAt = -1, eventStart = -1;
  for (std::int64_t t = 0; t <= 12000; t += kStepMs) {
    GreyPicture p = still;
    // The 40 x 40 box is at x = -20 (half visible) at 4000. At 5900 it is at -40 + 240 * 1900 /
    // 2000 + 20 = 208, still partly visible. There is no box from 6000 on.
    if (t >= 4000 && t < 6000) Box(p, CrossingX(t, 4000, 6000, 40, 200) + 20, 40, 40, 40, 250);
    AddNoise(p, 2.0, rng);
    const MotionDecision d = detector.Feed(p, t);
    if (d.started) {
      startedAt = t;
      eventStart = d.eventStartMs;
    }
    if (d.ended) endedAt = t;
    if (d.moving) {
      EXPECT_EQ(d.eventStartMs, eventStart);
    }
  }
  EXPECT_EQ(eventStart, 4000);
  // The object first shows at 4000, and the 600 ms minimum duration makes the start known at 4600.
  // The end is 5900 + 2000.
  EXPECT_EQ(startedAt, 4600);
  // The last picture with the object is at 5900.
  EXPECT_EQ(endedAt, 7900);
}

// A picture of another size ends an event going on and starts learning again; Reset forgets the
// event without a word; an empty or short picture changes nothing.
TEST(MotionDetectorTest, SizeChangeEndsTheEventResetForgetsBadPicturesAreIgnored) {
  MotionDetector detector(With(5));
  const GreyPicture still = Texture(kWidth, kHeight, 7);
  std::mt19937 rng(5);
  std::int64_t t = 0;
  const auto feed = [&](bool object) {
    GreyPicture p = still;
    // The box moves 2 px per 100 ms picture, wrapping every 100 px, so it changes between
    // pictures.
    if (object) Box(p, 60 + static_cast<int>(t / 50) % 100, 40, 40, 40, 250);
    AddNoise(p, 2.0, rng);
    const MotionDecision d = detector.Feed(p, t);
    t += kStepMs;
    return d;
  };
  // Three quiet seconds let the detector learn the scene first.
  for (int i = 0; i < 30; ++i) feed(false);
  bool started = false;
  for (int i = 0; i < 10; ++i) started = feed(true).started || started;
  ASSERT_TRUE(started);

  GreyPicture broken = still;
  // A picture with fewer pixels than width * height is ignored: the event goes on, with no end.
  broken.pixels.resize(100);
  MotionDecision d = detector.Feed(broken, t);
  EXPECT_TRUE(d.moving);
  EXPECT_FALSE(d.ended);
  d = detector.Feed(GreyPicture{}, t);
  EXPECT_TRUE(d.moving);

  GreyPicture larger = Texture(320, 180, 7);
  // A new size ends the event, keeping the event's start time.
  d = detector.Feed(larger, t);
  EXPECT_TRUE(d.ended);
  EXPECT_FALSE(d.moving);
  EXPECT_GT(d.eventStartMs, 0);

  // Back to the first size: learning again, then the object once more makes an event, which
  // Reset forgets.
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(feed(false).started);
  started = false;
  for (int i = 0; i < 10; ++i) started = feed(true).started || started;
  ASSERT_TRUE(started);
  // After Reset, quiet pictures must report neither moving nor an end for the forgotten event.
  detector.Reset();
  for (int i = 0; i < 20; ++i) {
    d = feed(false);
    EXPECT_FALSE(d.moving);
    EXPECT_FALSE(d.ended);
  }
}

// Every cell masked: nothing is ever counted, whatever moves.
TEST(MotionDetectorTest, EverythingMaskedCountsNothing) {
  // With all cells masked, even maximum sensitivity and a 0.1 % minimum area must see a changed
  // area of exactly 0.
  MotionDetector detector(With(10, 0.1, std::string(144, '1')));
  const GreyPicture still = Texture(kWidth, kHeight, 7);
  std::mt19937 rng(9);
  for (std::int64_t t = 0; t <= 10000; t += kStepMs) {
    GreyPicture p = still;
    // A bright 60 x 60 square crosses from 3 s to 7 s.
    Box(p, CrossingX(t, 3000, 7000, 60), 30, 60, 60, 250);
    AddNoise(p, 2.0, rng);
    const MotionDecision d = detector.Feed(p, t);
    EXPECT_FALSE(d.started);
    EXPECT_EQ(d.changedPercent, 0.0);
  }
}

}  // namespace
