// Every key of the settings file in one table: its section, its name and what a missing or
// empty value reads as. Readers and writers name a key from here instead of typing its section,
// name and default at each call site.
#pragma once

#include <vector>

namespace vistrelon {

struct SettingKey {
  // nullptr: the key lives in the section of the window it belongs to (the window's object
  // name), which the caller names.
  const char* section;
  const char* name;
  // What a missing or empty value reads as. Empty where a typed reader applies its own range
  // and default (StreamLimits, RecorderSettings).
  const char* defaultValue;
};

namespace setting {

// The viewer window's capture menus; CaptureSettings exports their choices.
inline constexpr SettingKey kCaptureDriveSpec{"Capture", "CaptureDriveSpec", "C"};
inline constexpr SettingKey kFramesPerSecond{"Capture", "FramesPerSecond", "8 / 1"};
inline constexpr SettingKey kCapOneCycle{"Capture", "CapOneCycle", "0"};
inline constexpr SettingKey kMaxFileSize{"Capture", "MaxFileSize", "100"};  // megabytes
inline constexpr SettingKey kMaxDuration{"Capture", "MaxDuration", "30"};   // minutes
inline constexpr SettingKey kCodec{"Capture", "Codec", "MP42"};

// How cameras are read.
inline constexpr SettingKey kMaxFrameBytes{"Stream", "MaxFrameBytes", ""};
inline constexpr SettingKey kMaxPicturePixels{"Stream", "MaxPicturePixels", ""};
inline constexpr SettingKey kRtspTransport{"Stream", "RtspTransport", ""};
inline constexpr SettingKey kAutoReconnect{"Stream", "AutoReconnect", "1"};

// The unattended recorder.
inline constexpr SettingKey kRecorderSegmentSeconds{"Recorder", "SegmentSeconds", ""};
inline constexpr SettingKey kRecorderSegmentMaxMiB{"Recorder", "SegmentMaxMiB", ""};
inline constexpr SettingKey kRecorderBudgetMiB{"Recorder", "BudgetMiB", ""};
inline constexpr SettingKey kRecorderKeepFreePercent{"Recorder", "KeepFreePercent", ""};
inline constexpr SettingKey kRecorderKeepFreeGiB{"Recorder", "KeepFreeGiB", ""};
inline constexpr SettingKey kRecorderRoot{"Recorder", "Root", ""};
// Where this station finds other recorders' roots when it mounts them elsewhere than the
// recorders do: "NAME=FOLDER" entries separated by ";".
inline constexpr SettingKey kRecorderRoots{"Recorder", "Roots", ""};

// Where the camera list lives: empty for the data folder's own file, or a postgresql:// URL
// shared by several stations and recorders (its password only in libpq's password file).
inline constexpr SettingKey kDatabaseUrl{"Database", "URL", ""};

// ONVIF cameras found again after they moved: addresses probed directly besides multicast
// ("IP[:PORT]", separated by commas or spaces) and how long a camera is away before.
inline constexpr SettingKey kOnvifProbeAddresses{"Onvif", "ProbeAddresses", ""};
inline constexpr SettingKey kOnvifRediscoverSeconds{"Onvif", "RediscoverSeconds", "60"};

// The command run at the start of each motion event, and how long it may run (seconds).
inline constexpr SettingKey kMotionCommand{"Motion", "Command", ""};
inline constexpr SettingKey kMotionCommandSeconds{"Motion", "CommandSeconds", "10"};

// The recorder's web page: where it listens (":8443" every interface, "HOST:PORT", or "off"),
// the certificate and key in PEM files (empty: one made for this host under Data/web/), and how
// many camera pictures it decodes for the page at a time.
inline constexpr SettingKey kWebListen{"Web", "Listen", ":8443"};
inline constexpr SettingKey kWebCertificate{"Web", "Certificate", ""};
inline constexpr SettingKey kWebKey{"Web", "Key", ""};
inline constexpr SettingKey kWebMaxConversions{"Web", "MaxConversions", "2"};

// The camera model update and the support mail.
inline constexpr SettingKey kCameraModelURL{
    "Update", "CameraModelURL", "http://www.halvorane.com/VistrelonStdV2/Update/CameraModel.txt"};
inline constexpr SettingKey kDownloadTimeLimit{"Update", "DownloadTimeLimit", ""};  // seconds
inline constexpr SettingKey kSupportMailTo{"Support", "MailTo", "support@halvorane.com"};

// Remembers that the demo view was offered once, so that deleting it is for good.
inline constexpr SettingKey kDemoViewAdded{"FirstRun", "DemoViewAdded", "0"};

// Each window's own section.
inline constexpr SettingKey kWindowLeft{nullptr, "LEFT", ""};
inline constexpr SettingKey kWindowTop{nullptr, "TOP", ""};
inline constexpr SettingKey kWindowWidth{nullptr, "WIDTH", ""};
inline constexpr SettingKey kWindowHeight{nullptr, "HEIGHT", ""};
inline constexpr SettingKey kWindowState{nullptr, "WINDOWSTATE", ""};
inline constexpr SettingKey kShowFormPTZ{nullptr, "ShowForm_PTZ", ""};
inline constexpr SettingKey kViewerAutoArrange{nullptr, "AutoArrange", "1"};
inline constexpr SettingKey kViewerSaveFormBounds{nullptr, "SaveFormBounds", "0"};
inline constexpr SettingKey kViewerShowTileStatus{nullptr, "ShowTileStatus", "1"};
inline constexpr SettingKey kViewerViewCount{nullptr, "ViewCount", ""};

}  // namespace setting

// All the keys above, in that order.
const std::vector<SettingKey>& SettingsTable();

}  // namespace vistrelon
