#include "app/FirstRun.h"

#include <memory>
#include <stdexcept>

#include "data/AdsDatabase.h"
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

    std::int64_t viewCount = 0;
    if (!CountCameraViews(viewCount, error)) throw std::runtime_error(error);
    if (viewCount > 0) return true;

    // Without the simulator's model the view still shows the picture, it only cannot steer.
    std::string cameraGUID;
    if (!FindCameraModelKey(kDemoCameraModel, cameraGUID, error)) throw std::runtime_error(error);
    if (cameraGUID.empty() && !FindCameraModelKey(kPlaceholderModel, cameraGUID, error))
      throw std::runtime_error(error);

    // Flags from named texts: GCC 12 warns falsely (-Wrestrict) about assigning a literal of
    // one character.
    TCameraViewRec view;
    view.ViewGUID = ADS_NewGUID();
    view.CameraGUID = cameraGUID;
    view.Description = kDemoCameraDescription;
    view.Enabled = kFlagOn;
    view.HostName = kDemoCameraHost;
    view.Port = std::to_string(kDemoCameraPort);
    view.URLPath = "/video.mjpg";
    view.StretchImage = kFlagOn;
    view.DisplayInView1 = kFlagOn;
    view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 =
        kFlagOff;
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
