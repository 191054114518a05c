// The process-wide settings objects: the settings file accessor and the machine store, created
// once at start and freed at the end (the version reader lives in VersionInfo).
#pragma once

#include <string>

#include "services/RegIni.h"
#include "services/SettingsTable.h"

namespace vistrelon {

// Key path of the install path in the machine store (value "Path").
inline constexpr const char* kInstallKeyPath = "Software\\Halvorane\\VistrelonStdV2\\Install\\";

// Creates the settings file name, MachineStore and SettingsIni. A failure
// shows "TPSysToolsInitialize exception: " + message and ends the process.
void TPSysToolsInitialize();
// Frees them; a failure shows "TPSysToolsFinalize exception: " + message and ends the process.
void TPSysToolsFinalize();

// The accessors (created on first use when the start-up step has not run yet).
RegIni& SettingsIni();
RegIni& MachineStore();

// ApplicationHome() + "~vistrelon_S.INI".
std::string GetSettingsFileName();
// Re-binds SettingsIni to the file; failures are ignored.
void SetSettingsFile(const std::string& fileName);

// Address of the camera model data file: setting "CameraModelURL" of section "Update".
inline constexpr const char* kDefaultCameraModelURL = setting::kCameraModelURL.defaultValue;
std::string GetCameraModelURL();

}  // namespace vistrelon
