// The camera record editor: one camera view at a time as rows of an inspector, inserted,
// changed and deleted with the Edit commands, walked in the main window's list order, and a
// preview page that connects an embedded viewer frame to the URL the rows describe. At most one
// editor is open; after every insert, modify or delete the main window reloads its list.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "app/TConnectLight.h"
#include "app/URLPreviewPage.h"
#include "app/ViewRowsRecord.h"
#include "framework/Tlform_InspDB.h"

class QFrame;
class QLineEdit;

namespace vistrelon {

class AdsQuery;
class Tlframe_IPCamViewer;
struct TCameraViewRec;

class TformEditURL : public Tlform_InspDB {
  Q_OBJECT

 public:
  explicit TformEditURL(QWidget* parent = nullptr);
  ~TformEditURL() override;

  // Notify form, key of the record to show, and the list order of the main window.
  void SetupEditor(Tlform* owner, const QString& key, const QString& sortFieldName,
                   bool sortDescending);
  // Reads every view in list order and every model by name. "LoadData exception: " + message.
  bool LoadData(std::string& errorText);
  // Reloads and shows the record whose field has the value (the first record when none has).
  void Initialize(const std::string& fieldName, const std::string& value);
  // Shows the current record of the views and connects the preview to it when shown.
  void DataSetToComponent();
  // Trims and normalises the rows; false (after saying so) for a missing description or host.
  // A host typed with "http://" or "rtsp://" loses it and sets the protocol; a port that is not
  // a number in 1..65535 becomes the protocol's default (80 or 554).
  bool ValidateInput();
  void EditInsert();
  void EditModify();
  void EditDelete();
  void EditClear();
  // A new camera: the rows cleared, Enabled and Display In View 1 ticked (so that it shows in
  // the viewer once saved), the description focused. False while an unsaved edit is held.
  bool NewCamera();
  // Disconnects the preview; with connect set and the preview page shown, connects it to the
  // URL of the rows and shows that URL, its password masked.
  void PreviewConnect(bool connect);
  // Opens Motion Zones on the cells of the rows and the picture of their camera; OK puts the
  // painted cells into the rows as an edit (Save stores them), Cancel leaves the rows alone.
  void EditMotionZones();
  // The shown record as a name/value report.
  void VPE_Print(const QString& title, const QString& subtitle, int orientation,
                 const std::string& reportName, bool directPrint);

  void OnEditAction(int kind) override;
  void OnRefreshRecord() override;
  void OnNavigate(int kind) override;
  void SyncActionStates() override;
  void ApplyLanguage() override;
  void shr_Action_On_Execute(QAction* sender) override;

  // The status of the preview's connection: the light, and Reconnect when not connected.
  void WMCameraConnectStatus(int code);

  QString FormKeyText() const { return GetFormKey().toString(); }
  const QString& SortFieldName() const { return sortFieldName_; }
  bool SortDescending() const { return sortDescending_; }
  AdsQuery* ViewsDataSet() const { return viewsDataSet_.get(); }
  AdsQuery* ModelsDataSet() const { return modelsDataSet_.get(); }

  Tlinspector::Row *inspCameraDetails, *inspDescription, *inspEnabled, *inspCameraModel,
      *inspConnectionDetails, *inspProtocol, *inspHostName, *inspPort, *inspURLPath, *inspExtraInfo,
      *inspSecurityDetails, *inspUsername, *inspPassword, *inspViewDetails, *inspDisplayInView1,
      *inspStretchImage, *inspKeepAspect, *inspRecordMode, *inspKeepDays, *inspMotionSensitivity,
      *inspMotionMinArea, *inspPreRecordSeconds, *inspPostRecordSeconds, *inspMotionZones,
      *inspViewGUID, *inspCameraGUID, *inspSecondStream, *inspRecorder, *inspOnvifAddress,
      *inspOnvifEndpoint;
  QWidget* tsURLPreview = nullptr;
  QFrame* pnlConnectStatus = nullptr;
  TConnectLight* shpConnectStatus = nullptr;
  QFrame* pnlIPCamViewer = nullptr;
  Tlframe_IPCamViewer* lframe_IPCamViewer1 = nullptr;
  QAction* actViewReconnect = nullptr;
  QAction* actEditMotionZones = nullptr;
  QLineEdit* edtURL = nullptr;

 protected:
  // An unsaved edit keeps the editor open, as it keeps the editor on its record.
  bool FormCloseQuery() override;

 private:
  void BuildRows();
  void BuildCameraRows();
  void BuildConnectionRows();
  void BuildSecurityRows();
  // Display, fit and recording of the view.
  void BuildViewRows();
  // Motion detection and the recorder the view is kept to, still under View Details.
  void BuildMotionRows();
  // The values that travel with the record without a row to show them.
  void BuildUnseenRows();
  void pgDefaultChange();
  void inspCameraModelChange();
  // The model key of the picked model name (empty when there is none).
  std::string PickedModelKey();
  int DescriptionIndex() const { return theInspector->IndexOf(inspDescription); }

  ViewRowsRecord rowsRecord_{*this};
  URLPreviewPage preview_{*this, rowsRecord_};
  std::unique_ptr<AdsQuery> viewsDataSet_;
  std::unique_ptr<AdsQuery> modelsDataSet_;
  QString sortFieldName_;
  bool sortDescending_ = false;
  bool pageChangeRefused_ = false;
};

// Opens the editor on the record of the key, or moves the open editor to it (refused while it
// holds an unsaved edit). The editor shown, or none after a failure.
TformEditURL* ShowForm_EditURL(Tlform* owner, const QString& key, const QString& sortFieldName,
                               bool sortDescending);

}  // namespace vistrelon
