/*
 * Refreshes the camera model table from a model data file downloaded into the shared data folder.
 * The download limit comes from the settings file; the file's sections are then listed and read
 * through SettingsIni, and each accepted model is written inside one ModelWrite transaction. The
 * order matters: the transaction is committed before the downloaded copy is deleted, so a failure
 * to delete still keeps the written models. SettingsIni is bound back to the settings file on both
 * the success path and the failure path.
 */
#include "shared/CameraModelUpdate.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "data/camera/CameraDb.h"
#include "data/camera/CameraModelFile.h"
#include "data/engine/AdsDatabase.h"
#include "net/HttpFunctions.h"
#include "services/AppSettings.h"
#include "services/BusyCursor.h"
#include "services/ErrorLog.h"
#include "services/Language.h"
#include "services/SettingsStore.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Runs one statement on the shared connection and discards the row count; false leaves the reason
// in errorText.
bool Run(const char* statement, std::string& errorText) {
  std::int64_t rows = 0;
  return ADS_ExecQuery(kSharedConnectionName, statement, {}, rows, errorText);
}

// The models' rows are written in one transaction: one write to the disk instead of one per
// model. A failure half-way still keeps what was written before it.
class ModelWrite {
 public:
  // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here with an exception
  // rather than half-way through the models.
  ModelWrite() {
    std::string error;
    if (!Run("BEGIN IMMEDIATE", error)) throw std::runtime_error(error);
    open_ = true;
  }
  // Reached with open_ still set only when Commit was never called, for example when a model's
  // write throws. It then commits what was written so far, and rolls back only if that commit
  // fails.
  ~ModelWrite() {
    if (!open_) return;
    std::string error;
    if (!Run("COMMIT", error)) Run("ROLLBACK", error);
  }
  ModelWrite(const ModelWrite&) = delete;
  ModelWrite& operator=(const ModelWrite&) = delete;
  // open_ is cleared first, so the destructor never commits a second time, even when this commit
  // fails and throws.
  void Commit() {
    open_ = false;
    std::string error;
    if (Run("COMMIT", error)) return;
    std::string ignored;
    Run("ROLLBACK", ignored);
    throw std::runtime_error(error);
  }

 private:
  bool open_ = false;
};

}  // namespace

int GetModelDownloadSeconds() {
  // From the file itself: the shared accessor is bound to the downloaded model file meanwhile.
  const std::string t = Trim(ReadSettingsFile(setting::kDownloadTimeLimit));
  // The value is held to 1..999999 seconds, with kDefaultModelDownloadSeconds as the fallback.
  return static_cast<int>(DecimalInRange(t, 6, 1, 999999, kDefaultModelDownloadSeconds));
}

bool RunCameraModelUpdate(const std::string& url, std::string& messageText) {
  messageText.clear();
  BusyCursor busy;
  const std::string settingsFile = GetSettingsFileName();
  // An empty or blank url falls back to the configured model URL.
  const std::string source = Trim(url).empty() ? GetCameraModelURL() : Trim(url);
  try {
    const std::string folder = ADS_SharedDataFolder();
    if (folder.empty()) throw std::runtime_error("The database is not open.");
    // kCameraModelFileName is appended directly, so the folder is expected to end with its
    // separator.
    const std::string localFile = folder + kCameraModelFileName;
    std::vector<std::string> sections, values, refusals;

    int status = 0;
    std::string inner;
    if (!INetDownloadFile(source, localFile, status, inner, kMaxCameraModelFileBytes,
                          std::chrono::seconds(GetModelDownloadSeconds())))
      throw std::runtime_error(inner);
    // The error_code overload keeps a missing or unreadable path from throwing; it reads as "no
    // file" and gets the translated message instead.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(localFile, ec))
      throw std::runtime_error(Translate("NO_CAMERA_MODEL_DATA_FILE_AVAILABLE"));

    // A failed listing leaves fewer sections or values; it is not reported.
    Reg_GetSubKeys(SettingsIni(), localFile, "", inner, sections);
    {
      ModelWrite write;
      for (const auto& section : sections) {
        TCameraModelRec model;
        std::string refusal;
        Reg_GetValues(SettingsIni(), "", section, inner, values);
        if (!CameraModelFromSection(section, values, model, refusal)) {
          // A section refused with no refusal text is skipped silently; only refusals with text
          // reach the log and the message.
          if (!refusal.empty()) refusals.push_back(refusal);
          continue;
        }
        // A write failure throws; the ModelWrite destructor then commits the models written before
        // it.
        if (!Exec_CA_CAMERA_Update(model, inner)) throw std::runtime_error(inner);
      }
      write.Commit();
    }
    if (std::remove(localFile.c_str()) != 0) throw std::runtime_error(SystemErrorText(errno));
    SetSettingsFile(settingsFile);
    messageText = Translate("~OPERATION_COMPLETED_SUCCESSFULLY");
    if (!refusals.empty()) WriteErrorLogLines(refusals);
    // Each refusal follows the success text after a blank line.
    for (const auto& refusal : refusals) messageText += "\r\n\r\n" + refusal;
    return true;
  } catch (const std::exception& e) {
    SetSettingsFile(settingsFile);
    messageText = std::string("DoUpdateCameraModels exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
