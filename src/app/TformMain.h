// The application's main window: the list of camera views, the hub from which the operator
// opens the other windows, refreshes the camera models, opens the manual and ends the program.
#pragma once

#include <QString>
#include <string>

#include "framework/Tlform_CXToolbar.h"

class QLabel;
class QTimer;

namespace vistrelon {

class RegIni;
class Tlframe_CXGrid;

class TformMain : public Tlform_CXToolbar {
  Q_OBJECT

 public:
  // The application title set at program entry.
  static const QString AppTitleText;

  // Creation runs the start-up: install path, index rebuild (a failure is shown and start-up
  // goes on), language texts and menu, clock, placement over the work area.
  explicit TformMain(QWidget* parent = nullptr);
  ~TformMain() override;

  // Where the install path is recorded (nullptr: the machine store). Tests point it elsewhere.
  static void SetInstallPathStore(RegIni* store);

  void shr_Action_On_Execute(QAction* sender) override;
  void ApplyLanguage() override;
  void RefreshData() override { DoDataRefreshNeeded(); }
  void WMFrameNotification(int code, const QString& frameName, qintptr lParam) override;
  void WMGridColumnHeaderClick(int column) override;

  // Loads the list again in the current order, keeping the selected view.
  void DoDataRefreshNeeded();
  // Opens the manual; false (after showing why) when it cannot.
  bool ApplicationOnHelp();
  // Asks the exit question; true when the program ends.
  bool DoExitProgram();
  // Refreshes the camera models from the maker's data file.
  void DoUpdateCameraModels();
  // Opens the record editor on the current row, or moves the open editor there.
  void DoEditURL();
  // The record editor on a new camera, Enabled and Display In View 1 ticked.
  void DoNewCamera();
  // Lists the ONVIF cameras on the network and adds the one picked.
  void DoFindCameras();
  // Opens the footage browser, or brings it forward.
  void DoListCapturedFootage();
  // Previews the camera list as a landscape listing report.
  void DoPrintGrid();
  // Hands the support mail to the user's mail program; a failure is shown and logged.
  void DoEMailTechSupport();

  const QString& SortFieldName() const { return sortFieldName_; }
  bool SortDescending() const { return sortDescending_; }

  QAction* actEditEditURL = nullptr;
  QAction* actEditNewCamera = nullptr;
  QAction* actEditFindCameras = nullptr;
  QAction* actViewCameraViewer1 = nullptr;
  QAction* actViewListCapturedFootage = nullptr;
  QAction* actViewTimeline = nullptr;
  QAction* actToolsUpdateCameraModels = nullptr;
  Tlframe_CXGrid* frameCXGrid = nullptr;
  QTimer* tmrDateTime = nullptr;
  QLabel* imgBanner2 = nullptr;

 protected:
  bool FormCloseQuery() override { return DoExitProgram(); }
  void FormActivate() override;

 private:
  QAction* NewAppAction(const char* name, const char* design);
  void BuildWindow();
  void DoStartup();
  void DoWriteInstallPath();
  bool SetGridCaptions(std::string& errorText);
  void tmrDateTimeTimer();

  QString sortFieldName_;
  bool sortDescending_ = false;
  bool firstActivationDone_ = false;
};

}  // namespace vistrelon
