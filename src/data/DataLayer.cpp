/*
 * Opens the shared database at a data folder and makes sure the camera tables exist, closing the
 * database again when they cannot be made. ADSInitialize does this for the program's data folder
 * and turns any failure into a fatal error.
 */
#include "data/DataLayer.h"

#include "data/AdsDatabase.h"
#include "data/CameraDb.h"
#include "services/FatalError.h"
#include "services/ProgramFiles.h"

namespace vistrelon {

bool ADSInitializeWithTables(const std::string& dataFolder, std::string& errorText) {
  if (!ADSInitializeAt(dataFolder, errorText)) return false;
  std::string inner;
  if (!CreateCameraTables(inner)) {
    errorText = "ADSInitialize exception: " + inner;
    ADSFinalize();
    return false;
  }
  return true;
}

void ADSInitialize() {
  std::string error;
  if (!ADSInitializeWithTables(DataFolder(), error)) FatalError(error);
}

}  // namespace vistrelon
