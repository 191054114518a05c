/*
 * Lists every SettingKey constant of the setting namespace in one vector, so code can walk all the
 * known keys without naming each one.
 */
#include "services/SettingsTable.h"

namespace vistrelon {

const std::vector<SettingKey>& SettingsTable() {
  using namespace setting;
  // A function-local static is built once, on the first call, with thread-safe initialization. The
  // order follows the declarations, and a key declared in the header but not added here is missing
  // from the table.
  static const std::vector<SettingKey> table = {
      kCaptureDriveSpec,
      kFramesPerSecond,
      kCapOneCycle,
      kMaxFileSize,
      kMaxDuration,
      kCodec,
      kMaxFrameBytes,
      kMaxPicturePixels,
      kRtspTransport,
      kAutoReconnect,
      kRecorderSegmentSeconds,
      kRecorderSegmentMaxMiB,
      kRecorderBudgetMiB,
      kRecorderKeepFreePercent,
      kRecorderKeepFreeGiB,
      kRecorderRoot,
      kRecorderRoots,
      kDatabaseUrl,
      kWebListen,
      kWebCertificate,
      kWebKey,
      kWebMaxConversions,
      kOnvifProbeAddresses,
      kOnvifRediscoverSeconds,
      kMotionCommand,
      kMotionCommandSeconds,
      kCameraModelURL,
      kDownloadTimeLimit,
      kSupportMailTo,
      kDemoViewAdded,
      kWindowLeft,
      kWindowTop,
      kWindowWidth,
      kWindowHeight,
      kWindowState,
      kShowFormPTZ,
      kViewerAutoArrange,
      kViewerSaveFormBounds,
      kViewerShowTileStatus,
      kViewerViewCount,
  };
  return table;
}

}  // namespace vistrelon
