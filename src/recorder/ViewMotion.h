// A view's motion columns as the detector and the recording on motion take them.
#pragma once

#include "data/camera/CameraDb.h"
#include "engine/motion/MotionDetector.h"
#include "engine/record/MotionRecording.h"

namespace recorder {

// Sensitivity, least area and ignored cells of the view (stored values out of range read as
// their defaults); the detector's own durations are left as they are.
vistrelon::MotionSettings MotionSettingsOf(const vistrelon::TCameraViewRec& view);
// The view's seconds before and after an event, in ms.
vistrelon::MotionRecordingPolicy MotionRecordingPolicyOf(const vistrelon::TCameraViewRec& view);

}  // namespace recorder
