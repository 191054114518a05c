// Motion in a camera's picture, decided on a small grey copy of it (about 320 pixels wide): a
// background that follows slow changes, a threshold above each cell's measured noise (so a
// noisy night picture does not fire), a change of the whole picture's brightness ignored
// (lights, a cloud, the camera's night switch), cells the user masked ignored, and a minimum
// duration before an event begins.
//
// How: the picture is cut into 48 x 27 blocks, 3 x 3 in each cell of the 16 x 9 grid, and each
// block's mean is compared with the background's (a running average, about 5 s; a block that
// shows a change follows it over about 20 s, so something that stops in view is taken in).
// Before comparing, the background is brought to the picture's brightness: blocks are sorted
// into 16 ranges by the background's brightness, each range's median brightness and median
// change make a point, and every block is expected to change as the line through the points
// around its brightness says, so that clouds, the iris and the camera's tone curve change
// nothing. A picture whose median block changed by more than 6 grey levels (a light switched
// on) becomes the background at once and counts for nothing: colours clip differently than
// their luma says. A block changes when its difference exceeds its noise (the running mean of
// its differences while nothing moves) times a factor, plus a floor, both shrinking with the
// sensitivity (10: 3.5 x and 1.5 levels; 5: 5.75 x and 4; 1: 7.55 x and 6); a changed block
// counts only beside another changed block, so scattered noise never adds up to an area. A
// picture where more than half of all blocks change is a change of the whole scene (a night
// switch): the background takes it at once and nothing is counted for a second. The changed
// area is in per cent of the blocks not masked; an event begins when it stays at or above the
// minimum for the minimum duration (its start is the first of those pictures) and ends when
// no picture reached it for endAfterMs. The first 1.5 s of pictures (at least 5) only learn.
// One picture costs a pass over its pixels and some work per block: below 0.1 ms.
//
// A plain object of one thread; pictures come in the order they were taken.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/GreyPicture.h"

namespace vistrelon {

// The grid of cells a user may mask, over the whole picture whatever its shape.
inline constexpr int kMotionGridColumns = 16;
inline constexpr int kMotionGridRows = 9;

struct MotionSettings {
  int sensitivity = 5;          // 1 (only large, strong changes) .. 10 (the smallest)
  double minAreaPercent = 1.0;  // of the cells not masked
  // kMotionGridColumns x kMotionGridRows characters, row by row from the top left: '1' is a
  // cell to ignore. Empty (or of another length): nothing ignored.
  std::string zones;
  std::int64_t minDurationMs = 400;  // changes shorter than this begin no event
  std::int64_t endAfterMs = 1500;    // an event ends this long after its last change
};

// What one picture showed.
struct MotionDecision {
  bool moving = false;            // an event is going on (begun, not yet ended)
  bool started = false;           // this picture confirmed a new event
  bool ended = false;             // this picture ended the event
  std::int64_t eventStartMs = 0;  // when the event's changes began (earlier than `started`)
  double changedPercent = 0;      // of the cells not masked, changed in this picture
  // The whole picture changed at once (a night switch, a camera moved): the background takes
  // it and nothing is counted for a second. Brightness changes alone do not set it.
  bool sceneChanged = false;
};

class MotionDetector {
 public:
  explicit MotionDetector(MotionSettings settings);

  // timeMs: when the picture was taken (any monotonic ms). A picture of another size than the
  // previous one starts the background again (no event from the change itself).
  MotionDecision Feed(const GreyPicture& picture, std::int64_t timeMs);
  // Forgets the background and any event (after an outage).
  void Reset();

  const MotionSettings& Settings() const { return settings_; }

 private:
  // Lays the blocks over a picture of this size and forgets everything learnt.
  void Start(int width, int height);
  // Each block's mean of the picture.
  void SumBlocks(const GreyPicture& picture);
  // While learning: the background is the plain mean of the pictures so far, the noise the
  // mean difference from it.
  void Learn();
  // The picture's brightness against the background's: how much blocks of each brightness
  // changed (the median of each of 16 ranges of the background's brightness), so that a
  // change of exposure, light or tone curve, saturation included, is expected everywhere.
  // Returns the median block's change.
  float ExpectChanges();
  // Which blocks changed beyond their noise and the expected change; true when more than half
  // of them did (a change of the whole scene).
  bool MarkChangedBlocks();
  // The area: changed blocks that are not masked and have a changed neighbour.
  int CountArea() const;
  // Learning goes on: the background follows, the noise is measured where nothing moves (in
  // a picture without an event's area, everywhere: scattered changes are the noise).
  void FollowBackground(std::int64_t dtMs, bool settling, bool active);
  // An event begins after the minimum duration of active pictures and ends after the quiet
  // time; the decision says so.
  void DecideEvent(std::int64_t timeMs, bool active, MotionDecision& decision);

  MotionSettings settings_;
  double factor_ = 0;  // threshold: factor_ x noise + floor_
  double floor_ = 0;

  int width_ = 0;
  int height_ = 0;
  std::vector<int> blockX_;    // first column of each block column, and the width at the end
  std::vector<int> blockRow_;  // the block row of each picture row
  std::vector<float> count_;   // pixels per block
  std::vector<bool> masked_;   // per block
  int unmasked_ = 0;           // blocks with pixels that are not masked
  std::vector<std::uint32_t> sum_;
  std::vector<float> mean_;
  std::vector<float> background_;
  std::vector<float> noise_;
  std::vector<float> difference_;
  std::vector<std::uint8_t> changed_;
  std::vector<float> changes_;  // every block's change
  std::vector<std::vector<float>> bins_ = std::vector<std::vector<float>>(16);  // by brightness
  std::vector<std::vector<float>> binLevels_ = std::vector<std::vector<float>>(16);
  std::array<float, 256> expected_{};  // the change expected of a block of each brightness

  std::int64_t pictures_ = 0;  // since Start
  std::int64_t firstMs_ = 0;
  std::int64_t lastMs_ = 0;
  std::int64_t settleUntilMs_ = 0;  // after a change of the whole scene
  bool moving_ = false;
  std::int64_t runStartMs_ = -1;  // the first picture of the current run of changed pictures
  std::int64_t lastActiveMs_ = 0;
  std::int64_t eventStartMs_ = 0;
};

}  // namespace vistrelon
