/*
 * Downloads the camera-model file into the data folder, lists its sections through the settings
 * reader, and adds or updates each model that CameraModelFromSection accepts. The downloaded file
 * is deleted only after every model has been stored. Both paths end by selecting again the
 * settings file that was current at the start, and they leave a message in messageText; a
 * failure's message begins with "DoUpdateCameraModels exception:".
 */
#include "data/CameraModelUpdate.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "data/AdsDatabase.h"
#include "data/CameraDb.h"
#include "data/CameraModelFile.h"
#include "net/HttpFunctions.h"
#include "services/BusyCursor.h"
#include "services/Language.h"
#include "services/SettingsStore.h"
#include "services/Utilities.h"

namespace vistrelon {

bool RunCameraModelUpdate(const std::string& url, std::string& messageText) {
  messageText.clear();
  BusyCursor busy;
  const std::string settingsFile = GetSettingsFileName();
  // A url that is blank after trimming means the configured camera-model address.
  const std::string source = Trim(url).empty() ? GetCameraModelURL() : Trim(url);
  try {
    const std::string folder = ADS_SharedDataFolder();
    if (folder.empty()) throw std::runtime_error("The database is not open.");
    const std::string localFile = folder + kCameraModelFileName;
    std::vector<std::string> sections, values;

    int status = 0;
    std::string inner;
    // The download is capped at kMaxCameraModelFileBytes.
    if (!INetDownloadFile(source, localFile, status, inner, kMaxCameraModelFileBytes))
      throw std::runtime_error(inner);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(localFile, ec))
      throw std::runtime_error(Translate("NO_CAMERA_MODEL_DATA_FILE_AVAILABLE"));

    // A failed listing leaves fewer sections or values; it is not reported.
    Reg_GetSubKeys(SettingsIni(), localFile, "", inner, sections);
    for (const auto& section : sections) {
      TCameraModelRec model;
      Reg_GetValues(SettingsIni(), "", section, inner, values);
      // Sections without a name, URLPath or valid stamp are skipped silently.
      if (!CameraModelFromSection(section, values, model)) continue;
      // The first model the database rejects ends the update, and the downloaded file then stays
      // on disk because the remove is never reached.
      if (!Exec_CA_CAMERA_Update(model, inner)) throw std::runtime_error(inner);
    }
    // A file that cannot be removed fails the whole update, even though all of its models were
    // already stored.
    if (std::remove(localFile.c_str()) != 0) throw std::runtime_error(SystemErrorText(errno));
    SetSettingsFile(settingsFile);
    messageText = Translate("~OPERATION_COMPLETED_SUCCESSFULLY");
    return true;
  } catch (const std::exception& e) {
    SetSettingsFile(settingsFile);
    messageText = std::string("DoUpdateCameraModels exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
