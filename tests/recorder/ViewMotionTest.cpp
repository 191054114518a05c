// A view's motion columns as the recorder hands them to the detector and the recording.
#include "recorder/ViewMotion.h"

#include <gtest/gtest.h>

namespace {

// Each case runs the five text columns of one view through MotionSettingsOf and
// MotionRecordingPolicyOf. The second case shows every column falling back on its own: 12, "x", a
// zone string of "1", "70" and "" give 5, 1.0, "", 5000 ms and 10000 ms. A zone string of 144
// zeros also comes back empty, while 143 zeros and a final 1 is kept.
TEST(ViewMotionTest, TheViewsColumnsBecomeTheDetectorsSettingsAndTheRecordingsSeconds) {
  struct Case {
    const char* sensitivity;
    const char* minArea;
    std::string zones;
    const char* pre;
    const char* post;
    int wantSensitivity;
    double wantMinArea;
    std::string wantZones;
    // The seconds columns come back in milliseconds: "2" gives 2000 and "3600" gives 3600000.
    std::int64_t wantPreMs;
    std::int64_t wantPostMs;
  } cases[] = {
      {"9", "0.25", std::string(143, '0') + "1", "2", "30", 9, 0.25, std::string(143, '0') + "1",
       2000, 30000},
      // Out of range or unreadable: the defaults.
      {"12", "x", "1", "70", "", 5, 1.0, "", 5000, 10000},
      {"1", "100", std::string(144, '0'), "0", "3600", 1, 100.0, "", 0, 3600000},
  };
  for (const auto& c : cases) {
    vistrelon::TCameraViewRec view;
    view.MotionSensitivity = c.sensitivity;
    view.MotionMinArea = c.minArea;
    view.MotionZones = c.zones;
    view.PreRecordSeconds = c.pre;
    view.PostRecordSeconds = c.post;
    const vistrelon::MotionSettings s = recorder::MotionSettingsOf(view);
    EXPECT_EQ(s.sensitivity, c.wantSensitivity) << c.sensitivity;
    EXPECT_DOUBLE_EQ(s.minAreaPercent, c.wantMinArea) << c.minArea;
    EXPECT_EQ(s.zones, c.wantZones);
    const vistrelon::MotionRecordingPolicy p = recorder::MotionRecordingPolicyOf(view);
    EXPECT_EQ(p.preRecordMs, c.wantPreMs) << c.pre;
    EXPECT_EQ(p.postRecordMs, c.wantPostMs) << c.post;
  }
}

}  // namespace
