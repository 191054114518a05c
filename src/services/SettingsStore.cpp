/*
 * Holds the process-wide settings accessors in one mutex-guarded object. TPSysToolsInitialize
 * builds them and TPSysToolsFinalize frees them. Every getter first calls EnsureCreated, so a
 * getter used before start-up, or after finalize, builds them again.
 */
#include "services/SettingsStore.h"

#include <exception>
#include <memory>
#include <mutex>

#include "services/AppPaths.h"
#include "services/AppSettings.h"
#include "services/FatalError.h"
#include "services/ProgramFiles.h"

namespace vistrelon {

namespace {
struct Objects {
  std::string settingsFileName;
  std::unique_ptr<RegIni> machineStore;
  std::unique_ptr<RegIni> settingsIni;
};

std::recursive_mutex g_mutex;
Objects g_objects;

void Create() {
  g_objects.settingsFileName = ApplicationHome() + "~" + std::string(kProgramBaseName) + "_S.INI";
  // The machine accessor takes the default machine store file from the RegIni constructor.
  g_objects.machineStore = std::make_unique<RegIni>(RegIni::Mode::kRegistry, "MACHINE");
  g_objects.settingsIni = std::make_unique<RegIni>(RegIni::Mode::kIni, g_objects.settingsFileName);
}

// The mutex is recursive because TPSysToolsInitialize locks it again on the same thread.
void EnsureCreated() {
  std::lock_guard lock(g_mutex);
  if (!g_objects.settingsIni) TPSysToolsInitialize();
}
}  // namespace

void TPSysToolsInitialize() {
  std::lock_guard lock(g_mutex);
  try {
    Create();
  } catch (const std::exception& e) {
    FatalError(std::string("TPSysToolsInitialize exception: ") + e.what());
  }
}

// Both accessors become null and the next getter recreates them, so references obtained earlier
// must not be used afterwards.
void TPSysToolsFinalize() {
  std::lock_guard lock(g_mutex);
  try {
    g_objects.machineStore.reset();
    g_objects.settingsIni.reset();
    g_objects.settingsFileName.clear();
  } catch (const std::exception& e) {
    FatalError(std::string("TPSysToolsFinalize exception: ") + e.what());
  }
}

RegIni& SettingsIni() {
  EnsureCreated();
  return *g_objects.settingsIni;
}

RegIni& MachineStore() {
  EnsureCreated();
  return *g_objects.machineStore;
}

std::string GetSettingsFileName() {
  EnsureCreated();
  return g_objects.settingsFileName;
}

// SettingsIni() may create the objects itself, and a creation failure ends the process through
// FatalError before this catch is reached.
void SetSettingsFile(const std::string& fileName) {
  try {
    SettingsIni().SetPrimary(fileName);
  } catch (...) {
    // Re-binding is best effort: the accessor keeps the file it had.
  }
}

std::string GetCameraModelURL() {
  return ReadSettingsFile(setting::kCameraModelURL);
}

}  // namespace vistrelon
