/*
 * Starts the database layer: it opens the connection on a data folder and then creates the camera
 * tables, finalizing the layer again when table creation fails.
 */
#include "data/engine/DataLayer.h"

#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "data/schema/SchemaUpgrade.h"
#include "services/AppSettings.h"
#include "services/FatalError.h"
#include "services/IniFile.h"
#include "services/ProgramFiles.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"

namespace vistrelon {

std::string DatabaseUrlSetting() {
  return Trim(ReadSettingsFile(setting::kDatabaseUrl));
}

bool ADSInitializeWithTables(const std::string& dataFolder, std::string& errorText,
                             const std::string& databaseUrl) {
  if (!ADSInitializeAt(dataFolder, errorText, databaseUrl)) return false;
  std::string inner;
  // A table failure is reported with the same "ADSInitialize exception: " prefix, and ADSFinalize
  // runs before false is returned.
  if (!CreateCameraTables(inner)) {
    errorText = "ADSInitialize exception: " + inner;
    ADSFinalize();
    return false;
  }
  return true;
}

void ADSInitialize() {
  std::string error;
  if (!ADSInitializeWithTables(DataFolder(), error, DatabaseUrlSetting())) FatalError(error);
}

}  // namespace vistrelon
