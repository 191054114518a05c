#include "services/RecorderSettings.h"

#include "services/AppSettings.h"
#include "services/CaptureDrives.h"
#include "services/CaptureFolders.h"
#include "services/CaptureSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

const char* const kSection = "Recorder";

std::int64_t Number(const char* key, std::uint64_t minimum, std::uint64_t maximum,
                    std::int64_t fallback) {
  return static_cast<std::int64_t>(DecimalInRange(Trim(ReadSettingsFile(kSection, key)), 12,
                                                  minimum, maximum,
                                                  static_cast<std::uint64_t>(fallback)));
}

}  // namespace

RecorderSettings ReadRecorderSettings() {
  RecorderSettings s;
  s.segmentSeconds = Number("SegmentSeconds", 10, 86400, s.segmentSeconds);
  s.segmentMaxMiB = Number("SegmentMaxMiB", 1, 1048576, s.segmentMaxMiB);
  s.budgetMiB = Number("BudgetMiB", 0, 1ull << 40, s.budgetMiB);
  s.keepFreePercent = Number("KeepFreePercent", 0, 90, s.keepFreePercent);
  s.keepFreeGiB = Number("KeepFreeGiB", 0, 1048576, s.keepFreeGiB);
  s.root = Trim(ReadSettingsFile(kSection, "Root"));
  if (s.root.empty())
    s.root =
        CaptureRoot(CaptureDriveFor(ReadCaptureSettingsTexts().captureDriveSpec, CaptureDrives()));
  s.root = SetTrailingBackslash(true, s.root);
  return s;
}

}  // namespace vistrelon
