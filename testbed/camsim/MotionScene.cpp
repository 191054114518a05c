/*
 * Parses the motion script and renders its scene frame by frame. The constructor fixes a noise
 * table from the seed. Render takes the script time and lays brightness gain, shifted fine grain
 * and per-frame coarse blotches over the still background. It then paints each crossing that is
 * active at that moment as a dark figure with a lighter head.
 */
#include "camsim/MotionScene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace camsim {

namespace {

std::uint32_t Mix(std::uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Accepts only a whole string that is a finite, non-negative number, so "-1", "2s" and "inf" all
// fail.
bool Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value) && value >= 0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

constexpr double kNightRampSeconds = 10;
constexpr int kCoarseCell = 16;  // pixels of one blotch of the coarse noise

}  // namespace

bool MotionScript::Parse(const std::string& text, MotionScript& script, std::string& errorText) {
  script = MotionScript{};
  for (const std::string& item : Split(text, ';')) {
    const auto equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    const auto bad = [&] {
      errorText = "bad script item \"" + item + "\"";
      return false;
    };
    if (name == "cross") {
      for (const std::string& one : Split(value, ',')) {
        Crossing c;
        std::string span = one;
        const auto at = one.find('@');
        if (at != std::string::npos) {
          span = one.substr(0, at);
          // The centre is a share of the picture height, so it must lie between 0 and 1.
          if (!Number(one.substr(at + 1), c.centre) || c.centre > 1) return bad();
        }
        // Number rejects negatives, so the first '-' always separates start from end; "6-2" fails
        // because end must come after start.
        const auto dash = span.find('-');
        if (dash == std::string::npos || !Number(span.substr(0, dash), c.start) ||
            !Number(span.substr(dash + 1), c.end) || c.end <= c.start)
          return bad();
        script.crossings.push_back(c);
      }
      if (script.crossings.empty()) return bad();
    } else if (name == "bright") {
      const auto star = value.find('*');
      if (!Number(value.substr(0, star), script.brightAt)) return bad();
      if (star != std::string::npos && (!Number(value.substr(star + 1), script.brightGain) ||
                                        script.brightGain <= 0 || script.brightGain > 4))
        return bad();
    } else if (name == "night") {
      if (!Number(value, script.nightAt)) return bad();
    } else if (name == "loop") {
      if (!Number(value, script.loop)) return bad();
    } else {
      return bad();
    }
  }
  return true;
}

MotionScene::MotionScene(int width, int height, MotionScript script, std::uint32_t seed)
    : scene_(width, height, seed),
      script_(std::move(script)),
      seed_(seed),
      figureWidth_(std::max(4, width / 12)),
      figureHeight_(std::max(4, height / 4)) {
  // A triangle of +-15 (the sum of two uniform values), as the camera-like scene's grain.
  const std::size_t size = static_cast<std::size_t>(width) * height * 3 + 65536;
  grain_.resize(size);
  // The "| 1" keeps the xorshift state non-zero, since a zero state would stay zero and give flat
  // grain.
  std::uint32_t s = Mix(seed * 0x9e3779b9u + 1) | 1;
  for (std::size_t i = 0; i < size; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    grain_[i] =
        static_cast<std::int8_t>(static_cast<int>(s & 15) + static_cast<int>((s >> 8) & 15) - 15);
  }
}

void MotionScene::Render(double seconds, std::uint64_t frame, vistrelon::Image& out) const {
  const vistrelon::Image& background = scene_.Background();
  const int width = background.width, height = background.height;
  out.Allocate(width, height, vistrelon::PixelFormat::kBgr24);
  double t = seconds;
  if (script_.loop > 0) t = std::fmod(seconds, script_.loop);

  // Gain is in 1/256: a gain of 1.5 gives 384, so a background value of 100 becomes 150.
  const int gain = static_cast<int>(
      std::lround(256 * (script_.brightAt >= 0 && t >= script_.brightAt ? script_.brightGain : 1)));
  double night = 0;  // 0 by day, 1 in full night
  // Night fades in over kNightRampSeconds. With nightAt 20 and t 25, night is 0.5, grainAmp is 32
  // (grain twice as strong) and coarseSigma is 3.5.
  if (script_.nightAt >= 0 && t >= script_.nightAt)
    night = std::min(1.0, (t - script_.nightAt) / kNightRampSeconds);
  const int grainAmp = static_cast<int>(std::lround(16 * (1 + 2 * night)));  // in 1/16
  const double coarseSigma = 1.0 + 5.0 * night;

  // The coarse blotches of this frame, one value per 16 x 16 pixels.
  const int cw = width / kCoarseCell + 1, ch = height / kCoarseCell + 1;
  std::vector<std::int8_t> coarse(static_cast<std::size_t>(cw) * ch);
  for (int i = 0; i < cw * ch; ++i) {
    const std::uint32_t h = Mix(static_cast<std::uint32_t>(frame) * 0x632be5abu ^
                                static_cast<std::uint32_t>(i) * 0x85157af5u ^ seed_);
    // Four uniform values: near normal, standard deviation 1.
    const int sum = static_cast<int>((h & 255) + ((h >> 8) & 255) + ((h >> 16) & 255) + (h >> 24));
    // The sum has a mean of 510 and a standard deviation near 147.8, so n is close to a standard
    // normal value.
    const double n = (sum - 510) / 147.8;
    coarse[i] = static_cast<std::int8_t>(std::clamp(std::lround(n * coarseSigma), -100L, 100L));
  }
  // A per-frame start point in grain_ makes the fine grain move between frames; the 65536 extra
  // bytes of grain_ keep the last row in range.
  const std::size_t offset = Mix(static_cast<std::uint32_t>(frame) + seed_) % 65536u;

  // The figures on the scene this moment: dark clothes, a lighter face.
  struct Box {
    int x0, x1, y0, y1;
  };
  std::vector<Box> figures;
  for (const MotionScript::Crossing& c : script_.crossings) {
    if (t < c.start || t > c.end) continue;
    const double share = (t - c.start) / (c.end - c.start);
    // A share of 0 puts the figure just off the left edge and a share of 1 at the right edge, so
    // it walks in and out. With width 640, figureWidth_ 53 and share 0.5, x is 294.
    const int x = static_cast<int>(std::lround(-figureWidth_ + share * (width + figureWidth_)));
    const int y = static_cast<int>(std::lround(c.centre * height)) - figureHeight_ / 2;
    figures.push_back({x, x + figureWidth_, y, y + figureHeight_});
  }

  for (int y = 0; y < height; ++y) {
    const std::uint8_t* __restrict bg = background.Row(y);
    std::uint8_t* __restrict row = out.Row(y);
    const std::int8_t* __restrict g =
        grain_.data() + offset + static_cast<std::size_t>(y) * width * 3;
    const std::int8_t* cr = coarse.data() + static_cast<std::size_t>(y / kCoarseCell) * cw;
    for (int x = 0; x < width; ++x) {
      const int blotch = cr[x / kCoarseCell];
      for (int k = 0; k < 3; ++k) {
        const int i = 3 * x + k;
        const int v = ((bg[i] * gain) >> 8) + ((g[i] * grainAmp) >> 4) + blotch;
        row[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
    }
    // Figures are drawn after the row's background, later crossings over earlier ones; columns are
    // clipped to the picture, and rows outside the box are skipped.
    for (const Box& b : figures) {
      if (y < b.y0 || y >= b.y1) continue;
      // The top fifth of the box is the head, and it is only the middle half of the box wide.
      const bool head = y < b.y0 + (b.y1 - b.y0) / 5;
      const int hx0 = b.x0 + (b.x1 - b.x0) / 4, hx1 = b.x1 - (b.x1 - b.x0) / 4;
      for (int x = std::max(0, head ? hx0 : b.x0); x < std::min(width, head ? hx1 : b.x1); ++x) {
        const int base = head ? 190 : 45;
        for (int k = 0; k < 3; ++k) {
          const int i = 3 * x + k;
          // Figures keep grain and gain but no blotch, and k 0 is blue in BGR, so clothes and face
          // get a blue tint.
          const int v = ((base * gain) >> 8) + ((g[i] * grainAmp) >> 4) + (k == 0 ? 25 : 0);
          row[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
  }
}

}  // namespace camsim
