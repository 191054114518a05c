// The capture choices of the viewer (section "Capture" of the settings file) turned into the
// arguments of StartCapture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/CaptureDrives.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"

namespace vistrelon {

// Everything StartCapture needs.
struct TCaptureParamsRec {
  std::string folder;
  std::string captureName;
  std::string codec;
  std::int32_t quality = 0;
  std::int32_t framesPerSecond = 0;
  std::int32_t secondsDivisor = 0;
  bool capOneCycle = false;
  std::int32_t maxDuration = 0;  // ms
  std::int32_t maxFileSize = 0;  // bytes
  // The name written into the stream header (the tile passes the camera's description).
  std::string streamName;
};

// The stored texts, each with the default of the settings table for a missing key.
struct CaptureSettingsTexts {
  std::string captureDrive = setting::kCaptureDriveSpec.defaultValue;
  std::string framesPerSecond = setting::kFramesPerSecond.defaultValue;
  std::string capOneCycle = setting::kCapOneCycle.defaultValue;
  std::string maxFileSize = setting::kMaxFileSize.defaultValue;  // megabytes
  std::string maxDuration = setting::kMaxDuration.defaultValue;  // minutes
  // "MP42" (re-encoded) or "copy" (the camera's own frames)
  std::string codec = setting::kCodec.defaultValue;
};

// The stored texts of section "Capture" of the settings file (the viewer window's capture
// menus write them).
CaptureSettingsTexts ReadCaptureSettingsTexts();

// What the viewer window's capture menus offer, as they store it.
const std::vector<std::string>& FramesPerSecondChoices();  // "15 / 1" ... "1 / 60"
const std::vector<std::string>& MaxFileSizeChoices();      // megabytes, "50" ... "2000"
const std::vector<std::string>& MaxDurationChoices();      // minutes, "1" ... "30"
const std::vector<std::string>& CodecChoices();            // "MP42", "copy"
// The choice a stored codec text means: "MP42" or "copy" in any case and with blanks around;
// any other text means the default, "MP42".
std::string CodecChoiceFor(const std::string& stored);

// The capture arguments for a tile named captureName on the day of today, with the capture
// drives of the machine. The stored codec ("MP42" or "copy", any case), quality 5000; values
// outside the offered choices fall back to their defaults.
TCaptureParamsRec ReadCaptureSettings(const CaptureSettingsTexts& texts,
                                      const std::string& captureName, DateTime today,
                                      const std::vector<CaptureDrive>& drives);

}  // namespace vistrelon
