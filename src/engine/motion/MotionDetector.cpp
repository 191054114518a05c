/*
 * Feed runs each picture through one pass. SumBlocks gives block means, and Learn builds the
 * background and noise until the learning time is over. After that, ExpectChanges,
 * MarkChangedBlocks, CountArea, FollowBackground and DecideEvent run in that order, each reading
 * the per-block vectors the previous step left. Start sizes those vectors for one picture size;
 * Feed calls it whenever the size differs, and Reset forces that by zeroing the width. expected_,
 * changed_ and difference_ are rebuilt per picture, while background_, noise_ and the event times
 * carry over.
 */
#include "engine/motion/MotionDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vistrelon {

namespace {

constexpr int kBlocksPerCell = 3;
constexpr int kBlockColumns = kMotionGridColumns * kBlocksPerCell;
constexpr int kBlockRows = kMotionGridRows * kBlocksPerCell;
constexpr int kBlocks = kBlockColumns * kBlockRows;

constexpr std::int64_t kLearnMs = 1500;
constexpr std::int64_t kLearnPictures = 5;
constexpr double kBackgroundMs = 5000;     // a block that shows nothing
constexpr double kChangedBlockMs = 20000;  // a block that shows a change
constexpr double kNoiseMs = 5000;
constexpr std::int64_t kSettleMs = 1000;  // after a change of the whole scene
constexpr float kLightStep = 6.0f;        // grey levels of the median block's change
constexpr float kLeastNoise = 0.3f;       // grey levels: a flat, saturated area still has some

constexpr int kBins = 16;         // ranges of brightness, 16 grey levels each
constexpr int kLeastPerBin = 12;  // blocks for a range's own median

// Ranges of 16 levels: 200.7 truncates to 200 and goes to range 12, and anything at or above 240
// stays in range 15.
int BinOf(float value) {
  return std::clamp(static_cast<int>(value) >> 4, 0, kBins - 1);
}

// Reorders values in place; for an even count it takes the upper of the two middle values.
float Median(std::vector<float>& values) {
  auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The share of a running average that a new value takes after dt of a time constant tau.
float Rate(std::int64_t dtMs, double tauMs) {
  // Example: 40 ms against a 5000 ms constant gives about 0.008; a zero or backward step changes
  // nothing.
  if (dtMs <= 0) return 0.0f;
  return static_cast<float>(1.0 - std::exp(-static_cast<double>(dtMs) / tauMs));
}

}  // namespace

MotionDetector::MotionDetector(MotionSettings settings) : settings_(std::move(settings)) {
  const int s = std::clamp(settings_.sensitivity, 1, 10);
  // Sensitivity 10: 3.5 times the noise and 1.5 grey levels; 5: 5.75 and 4; 1: 7.55 and 6.
  factor_ = 3.5 + 0.45 * (10 - s);
  floor_ = 1.5 + 0.5 * (10 - s);
}

void MotionDetector::Reset() {
  // A zero width never matches a usable picture's, so the next one calls Start and learning begins
  // again.
  width_ = height_ = 0;
  moving_ = false;
  runStartMs_ = -1;
}

void MotionDetector::Start(int width, int height) {
  width_ = width;
  height_ = height;
  blockX_.assign(kBlockColumns + 1, 0);
  // Boundaries round down: for width 320 over 48 columns the blocks start at 0, 6, 13, 20, so
  // widths are 6 or 7 pixels.
  for (int bx = 0; bx <= kBlockColumns; ++bx)
    blockX_[bx] = static_cast<int>(static_cast<std::int64_t>(bx) * width / kBlockColumns);
  blockRow_.assign(height, 0);
  // A picture shorter than 27 rows leaves some block rows without pixels; their count stays 0 and
  // the later steps skip them.
  for (int by = 0; by < kBlockRows; ++by) {
    const int y0 = static_cast<int>(static_cast<std::int64_t>(by) * height / kBlockRows);
    const int y1 = static_cast<int>(static_cast<std::int64_t>(by + 1) * height / kBlockRows);
    for (int y = y0; y < y1; ++y) blockRow_[y] = by;
  }
  count_.assign(kBlocks, 0.0f);
  masked_.assign(kBlocks, false);
  // The mask applies only when zones has exactly 144 characters; any other length masks nothing.
  const bool zones =
      settings_.zones.size() == static_cast<std::size_t>(kMotionGridColumns * kMotionGridRows);
  unmasked_ = 0;
  for (int by = 0; by < kBlockRows; ++by) {
    const int rows = static_cast<int>(static_cast<std::int64_t>(by + 1) * height / kBlockRows) -
                     static_cast<int>(static_cast<std::int64_t>(by) * height / kBlockRows);
    for (int bx = 0; bx < kBlockColumns; ++bx) {
      const int b = by * kBlockColumns + bx;
      count_[b] = static_cast<float>(rows * (blockX_[bx + 1] - blockX_[bx]));
      const int cell = (by / kBlocksPerCell) * kMotionGridColumns + bx / kBlocksPerCell;
      masked_[b] = zones && settings_.zones[cell] == '1';
      if (count_[b] > 0 && !masked_[b]) ++unmasked_;
    }
  }
  sum_.assign(kBlocks, 0);
  mean_.assign(kBlocks, 0.0f);
  background_.assign(kBlocks, 0.0f);
  noise_.assign(kBlocks, 0.0f);
  difference_.assign(kBlocks, 0.0f);
  changed_.assign(kBlocks, 0);
  changes_.reserve(kBlocks);
  for (auto& bin : bins_) bin.reserve(kBlocks);
  for (auto& bin : binLevels_) bin.reserve(kBlocks);
  pictures_ = 0;
  settleUntilMs_ = 0;
}

void MotionDetector::SumBlocks(const GreyPicture& picture) {
  std::fill(sum_.begin(), sum_.end(), 0u);
  const std::uint8_t* row = picture.pixels.data();
  // Rows are read width_ bytes apart, a packed picture as Feed's size check requires; each row
  // adds its spans to the sums of its block row.
  for (int y = 0; y < height_; ++y, row += width_) {
    std::uint32_t* sums = sum_.data() + blockRow_[y] * kBlockColumns;
    for (int bx = 0; bx < kBlockColumns; ++bx) {
      std::uint32_t s = 0;
      for (int x = blockX_[bx]; x < blockX_[bx + 1]; ++x) s += row[x];
      sums[bx] += s;
    }
  }
  for (int b = 0; b < kBlocks; ++b)
    mean_[b] = count_[b] > 0 ? static_cast<float>(sum_[b]) / count_[b] : 0.0f;
}

void MotionDetector::Learn() {
  // pictures_ already counts this picture, so the first one sets the background to its own mean
  // and later ones take 1/n of it up to n = 50: a plain mean that turns into a running average.
  const float share = 1.0f / static_cast<float>(std::min<std::int64_t>(pictures_, 50));
  // Noise starts with the second picture and uses the background from before this picture updates
  // it.
  const float noiseShare =
      1.0f / static_cast<float>(std::clamp<std::int64_t>(pictures_ - 1, 1, 50));
  for (int b = 0; b < kBlocks; ++b) {
    if (pictures_ > 1) noise_[b] += noiseShare * (std::fabs(mean_[b] - background_[b]) - noise_[b]);
    background_[b] += share * (mean_[b] - background_[b]);
  }
}

float MotionDetector::ExpectChanges() {
  for (auto& bin : bins_) bin.clear();
  for (auto& bin : binLevels_) bin.clear();
  changes_.clear();
  for (int b = 0; b < kBlocks; ++b) {
    if (count_[b] <= 0) continue;
    const float change = mean_[b] - background_[b];
    const int bin = BinOf(background_[b]);
    bins_[bin].push_back(change);
    binLevels_[bin].push_back(background_[b]);
    changes_.push_back(change);
  }
  // Each range with enough blocks gives a point (its median brightness, its median change);
  // every grey level expects the change on the line through the points around it (beyond the
  // first and the last, theirs). With no such range, the whole picture's median change.
  std::array<float, kBins> levels{};
  std::array<float, kBins> shifts{};
  int points = 0;
  for (int k = 0; k < kBins; ++k) {
    // Ranges with fewer than 12 blocks give no point; points come in rising brightness because the
    // ranges do.
    if (static_cast<int>(bins_[k].size()) < kLeastPerBin) continue;
    levels[points] = Median(binLevels_[k]);
    shifts[points] = Median(bins_[k]);
    ++points;
  }
  const float overall = changes_.empty() ? 0.0f : Median(changes_);
  if (points == 0) {
    expected_.fill(overall);
    return overall;
  }
  int k = 0;
  // k moves so that levels[k] <= level < levels[k+1]. Example: points (40, +2) and (120, +10) give
  // level 80 an expected change of 2 + 8 x 40 / 80 = 6; the 1e-3 keeps the divisor above zero.
  for (int v = 0; v < 256; ++v) {
    const float level = static_cast<float>(v);
    while (k + 1 < points && levels[k + 1] <= level) ++k;
    if (level <= levels[0])
      expected_[v] = shifts[0];
    else if (k + 1 >= points)
      expected_[v] = shifts[points - 1];
    else
      expected_[v] = shifts[k] + (shifts[k + 1] - shifts[k]) * (level - levels[k]) /
                                     std::max(levels[k + 1] - levels[k], 1e-3f);
  }
  return overall;
}

bool MotionDetector::MarkChangedBlocks() {
  int changedAll = 0;
  int withPixels = 0;
  const float factor = static_cast<float>(factor_);
  const float floor = static_cast<float>(floor_);
  for (int b = 0; b < kBlocks; ++b) {
    if (count_[b] <= 0) {
      changed_[b] = 0;
      continue;
    }
    ++withPixels;
    // The background rounded to the table's index: a block is compared with its background plus
    // the change expected at that brightness.
    const float expected =
        background_[b] + expected_[std::clamp(static_cast<int>(background_[b] + 0.5f), 0, 255)];
    difference_[b] = std::fabs(mean_[b] - expected);
    // At sensitivity 5 a noise of 1 needs more than 5.75 + 4 = 9.75 levels; a noise below 0.3
    // counts as 0.3, so the least threshold there is 5.725.
    changed_[b] = difference_[b] > factor * std::max(noise_[b], kLeastNoise) + floor;
    changedAll += changed_[b];
  }
  // Masked blocks take part: more than half of all blocks with pixels, masked or not, makes a
  // change of the whole scene.
  return withPixels > 0 && changedAll * 2 > withPixels;
}

int MotionDetector::CountArea() const {
  int counted = 0;
  for (int by = 0; by < kBlockRows; ++by)
    for (int bx = 0; bx < kBlockColumns; ++bx) {
      const int b = by * kBlockColumns + bx;
      if (!changed_[b] || masked_[b]) continue;
      bool neighbour = false;
      // Eight neighbours, clipped at the grid's edges. A masked neighbour that changed still
      // counts, and the outer loop stops once one is found.
      for (int ny = std::max(0, by - 1); ny <= std::min(kBlockRows - 1, by + 1) && !neighbour; ++ny)
        for (int nx = std::max(0, bx - 1); nx <= std::min(kBlockColumns - 1, bx + 1); ++nx)
          if ((nx != bx || ny != by) && changed_[ny * kBlockColumns + nx]) {
            neighbour = true;
            break;
          }
      counted += neighbour;
    }
  return counted;
}

void MotionDetector::FollowBackground(std::int64_t dtMs, bool settling, bool active) {
  if (settling) {
    // Settling copies the picture into the background and leaves the noise as it was.
    for (int b = 0; b < kBlocks; ++b) background_[b] = mean_[b];
    return;
  }
  const float quiet = Rate(dtMs, kBackgroundMs);
  const float busy = Rate(dtMs, kChangedBlockMs);
  const float noiseRate = Rate(dtMs, kNoiseMs);
  for (int b = 0; b < kBlocks; ++b) {
    // Changed blocks follow over 20 s instead of 5 s, so an object that stays in view is taken in
    // slowly.
    background_[b] += (changed_[b] ? busy : quiet) * (mean_[b] - background_[b]);
    // During an event only unchanged blocks feed the noise; otherwise every block does, scattered
    // changes included.
    if (!active || !changed_[b]) noise_[b] += noiseRate * (difference_[b] - noise_[b]);
  }
}

void MotionDetector::DecideEvent(std::int64_t timeMs, bool active, MotionDecision& decision) {
  if (!moving_) {
    if (active) {
      // Example with minDurationMs 400 and pictures every 200 ms from 0: the picture at 400 starts
      // the event, reported as beginning at 0. An inactive picture before that starts the run
      // again.
      if (runStartMs_ < 0) runStartMs_ = timeMs;
      if (timeMs - runStartMs_ >= settings_.minDurationMs) {
        moving_ = true;
        decision.started = true;
        eventStartMs_ = runStartMs_;
        lastActiveMs_ = timeMs;
      }
    } else {
      runStartMs_ = -1;
    }
  } else if (active) {
    lastActiveMs_ = timeMs;
  } else if (timeMs - lastActiveMs_ >= settings_.endAfterMs) {
    moving_ = false;
    decision.ended = true;
    runStartMs_ = -1;
  }
  decision.moving = moving_;
  // The ending picture still reports the event's start.
  if (moving_ || decision.ended) decision.eventStartMs = eventStartMs_;
}

MotionDecision MotionDetector::Feed(const GreyPicture& picture, std::int64_t timeMs) {
  MotionDecision decision;
  // An unusable picture changes no state or time and repeats the current event's state.
  if (picture.Empty() ||
      picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height) {
    decision.moving = moving_;
    decision.eventStartMs = moving_ ? eventStartMs_ : 0;
    return decision;
  }
  if (picture.width != width_ || picture.height != height_) {
    // Another picture: what was learnt says nothing about it. An event going on ends here.
    decision.ended = moving_;
    moving_ = false;
    runStartMs_ = -1;
    Start(picture.width, picture.height);
  }
  SumBlocks(picture);
  // The first picture after Start has no gap. A time earlier than the latest gives a gap of zero,
  // and lastMs_ keeps the latest.
  const std::int64_t dt = pictures_ > 0 ? std::max<std::int64_t>(0, timeMs - lastMs_) : 0;
  lastMs_ = std::max(lastMs_, timeMs);
  if (pictures_ == 0) firstMs_ = timeMs;
  ++pictures_;
  // Learning lasts until more than 5 pictures have come and 1.5 s has passed since the first. At
  // 10 pictures a second from 0, the 16th picture, at 1500 ms, is the first one judged.
  if (pictures_ <= kLearnPictures || timeMs - firstMs_ < kLearnMs) {
    Learn();
    decision.moving = moving_;
    // ended can only be true here from the size change above.
    if (decision.ended) decision.eventStartMs = eventStartMs_;
    return decision;
  }

  const float overall = ExpectChanges();
  const bool wholeScene = MarkChangedBlocks();
  // The settle window covers this picture too, so a whole-scene change enters the background at
  // once.
  if (wholeScene) settleUntilMs_ = timeMs + kSettleMs;
  decision.sceneChanged = wholeScene;
  // A step of the light (switched on, the iris) leaves errors where colours clip: the picture
  // becomes the background at once and counts for nothing. A slow change (a cloud) takes such
  // steps now and then and is followed by the compensation in between.
  const bool settling = timeMs < settleUntilMs_ || std::fabs(overall) > kLightStep;
  const int counted = settling ? 0 : CountArea();
  // Example: 30 counted of 1296 unmasked blocks give about 2.3 per cent.
  decision.changedPercent = unmasked_ > 0 ? 100.0 * counted / unmasked_ : 0.0;
  const bool active = counted > 0 && decision.changedPercent >= settings_.minAreaPercent;
  FollowBackground(dt, settling, active);
  DecideEvent(timeMs, active, decision);
  return decision;
}

}  // namespace vistrelon
