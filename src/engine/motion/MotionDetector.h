// Motion in a camera's picture, decided on a small grey copy of it (about 320 pixels wide): a
// background that follows slow changes, a threshold above each cell's measured noise (so a
// noisy night picture does not fire), a change of the whole picture's brightness ignored
// (lights, a cloud, the camera's night switch), cells the user masked ignored, and a minimum
// duration before an event begins.
//
// A plain object of one thread; pictures come in the order they were taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrelon {

// A picture's luma, one byte per pixel, rows without padding.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height

  bool Empty() const { return width <= 0 || height <= 0; }
};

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
  bool moving = false;          // an event is going on (begun, not yet ended)
  bool started = false;         // this picture confirmed a new event
  bool ended = false;           // this picture ended the event
  std::int64_t eventStartMs = 0;  // when the event's changes began (earlier than `started`)
  double changedPercent = 0;    // of the cells not masked, changed in this picture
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
  MotionSettings settings_;
};

}  // namespace vistrelon
