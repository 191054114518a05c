/*
 * Turns a camera view record's stored motion columns into detector settings and a recording
 * policy, each through its own conversion.
 */
#include "recorder/ViewMotion.h"

namespace recorder {

vistrelon::MotionSettings MotionSettingsOf(const vistrelon::TCameraViewRec& view) {
  vistrelon::MotionSettings settings;
  settings.sensitivity = vistrelon::MotionSensitivityOf(view.MotionSensitivity);
  settings.minAreaPercent = vistrelon::MotionMinAreaOf(view.MotionMinArea);
  settings.zones = vistrelon::MotionZonesOf(view.MotionZones);
  return settings;
}

vistrelon::MotionRecordingPolicy MotionRecordingPolicyOf(const vistrelon::TCameraViewRec& view) {
  vistrelon::MotionRecordingPolicy policy;
  // Seconds become 64-bit milliseconds; a 5 s pre-record gives 5000 ms.
  policy.preRecordMs = vistrelon::PreRecordSecondsOf(view.PreRecordSeconds) * 1000LL;
  policy.postRecordMs = vistrelon::PostRecordSecondsOf(view.PostRecordSeconds) * 1000LL;
  return policy;
}

}  // namespace recorder
