/*
 * Builds RecorderSettings from section "Recorder", starting from the struct's defaults. Each
 * number is read as trimmed decimal and checked against its range, with the default passed as the
 * fallback.
 */
#include "services/RecorderSettings.h"

#include "services/AppSettings.h"
#include "services/CaptureDrives.h"
#include "services/CaptureFolders.h"
#include "services/CaptureSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

std::int64_t Number(const SettingKey& key, std::uint64_t minimum, std::uint64_t maximum,
                    std::int64_t fallback) {
  return static_cast<std::int64_t>(DecimalInRange(Trim(ReadSettingsFile(key)), 12, minimum, maximum,
                                                  static_cast<std::uint64_t>(fallback)));
}

}  // namespace

RecorderSettings ReadRecorderSettings() {
  RecorderSettings s;
  // For example, a stored "5" is below 10, so segmentSeconds stays 600.
  s.segmentSeconds = Number(setting::kRecorderSegmentSeconds, 10, 86400, s.segmentSeconds);
  s.segmentMaxMiB = Number(setting::kRecorderSegmentMaxMiB, 1, 1048576, s.segmentMaxMiB);
  s.budgetMiB = Number(setting::kRecorderBudgetMiB, 0, 1ull << 40, s.budgetMiB);
  s.keepFreePercent = Number(setting::kRecorderKeepFreePercent, 0, 90, s.keepFreePercent);
  s.keepFreeGiB = Number(setting::kRecorderKeepFreeGiB, 0, 1048576, s.keepFreeGiB);
  s.root = Trim(ReadSettingsFile(setting::kRecorderRoot));
  // An empty Root falls to the capture root of the drive chosen in the capture settings.
  if (s.root.empty())
    s.root = CaptureRoot(CaptureDriveFor(ReadCaptureSettingsTexts().captureDrive, CaptureDrives()));
  // The root always ends with a separator, so folder names can be appended directly.
  s.root = SetTrailingBackslash(true, s.root);
  return s;
}

}  // namespace vistrelon
