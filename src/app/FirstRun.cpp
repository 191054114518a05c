#include "app/FirstRun.h"

#include <memory>
#include <stdexcept>

#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "services/AppSettings.h"

namespace vistrelon {

bool AddDemoViewOnFirstRun(bool& added, std::string& errorText) {
  added = false;
  try {
    if (ReadSetting(setting::kDemoViewAdded) == "1") return true;

    std::string error;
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
    view.KeepAspect = kFlagOn;
    view.DisplayInView1 = kFlagOn;
    view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 =
        kFlagOff;
    if (!Exec_CA_VIEW_Ins_URL(view, error)) throw std::runtime_error(error);
    added = true;

    WriteSetting(setting::kDemoViewAdded, "1");
    // Viewer 1 opens with one tile instead of none.
    if (ReadSetting("formViewParent1", setting::kViewerViewCount).empty())
      WriteSetting("formViewParent1", setting::kViewerViewCount, "1");
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("AddDemoViewOnFirstRun exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
