#include "app/FirstRun.h"

#include <memory>
#include <stdexcept>

#include "data/AdsDatabase.h"
#include "data/AdsQuery.h"
#include "data/CameraDb.h"
#include "services/RegIni.h"
#include "services/SettingsStore.h"

namespace vistrelon {

namespace {
// Remembers that the demo view was offered once, so that deleting it is for good.
constexpr const char* kFirstRunSection = "FirstRun";
constexpr const char* kDemoViewAddedKey = "DemoViewAdded";
}  // namespace

bool AddDemoViewOnFirstRun(bool& added, std::string& errorText) {
  added = false;
  try {
    std::string error, value;
    Reg_GetKeyValue(SettingsIni(), "", kFirstRunSection, "0", error, value, kDemoViewAddedKey);
    if (value == "1") return true;

    std::unique_ptr<AdsQuery> views;
    std::int64_t viewCount = 0;
    if (!ADS_SelectQuery(kSharedConnectionName, "SELECT ViewGUID FROM \"CA_VIEW\"", {},
                         {CaViewPasswordEntry()}, views, viewCount, error))
      throw std::runtime_error(error);
    ADS_FreeQuery(views);
    if (viewCount > 0) return true;

    std::unique_ptr<AdsQuery> models;
    std::int64_t modelCount = 0;
    if (!ADS_SelectQuery(kSharedConnectionName, "SELECT CameraGUID, Model FROM \"CA_CAMERA\"", {},
                         {CaCameraPasswordEntry()}, models, modelCount, error))
      throw std::runtime_error(error);
    // Without the simulator's model the view still shows the picture, it only cannot steer.
    std::string cameraGUID;
    if (ADS_Locate(models.get(), "Model", kDemoCameraModel))
      cameraGUID = ADS_FieldAsString(models.get(), "CameraGUID");
    else if (ADS_Locate(models.get(), "Model", kPlaceholderModel))
      cameraGUID = ADS_FieldAsString(models.get(), "CameraGUID");
    ADS_FreeQuery(models);

    TCameraViewRec view;
    view.ViewGUID = ADS_NewGUID();
    view.CameraGUID = cameraGUID;
    view.Description = kDemoCameraDescription;
    view.Enabled = "1";
    view.HostName = kDemoCameraHost;
    view.Port = std::to_string(kDemoCameraPort);
    view.URLPath = "/video.mjpg";
    view.StretchImage = "1";
    view.DisplayInView1 = "1";
    view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 = "0";
    if (!Exec_CA_VIEW_Ins_URL(view, error)) throw std::runtime_error(error);
    added = true;

    Reg_WriteKeyValue(SettingsIni(), "", kFirstRunSection, "1", kDemoViewAddedKey);
    // Viewer 1 opens with one tile instead of none.
    value.clear();
    Reg_GetKeyValue(SettingsIni(), "", "formViewParent1", "", error, value, "ViewCount");
    if (value.empty()) Reg_WriteKeyValue(SettingsIni(), "", "formViewParent1", "1", "ViewCount");
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AddDemoViewOnFirstRun exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
