/*
 * Edits camera view records in an inspector. The constructor adds two commands of its own and
 * builds the rows. LoadData opens the views and camera models queries, and DataSetToComponent
 * copies the current view into the rows through rowsRecord_ and connects the preview. Insert and
 * modify check the rows with ViewRowsCheck, write them with the CA_VIEW procedures, and reload
 * through Initialize so that the queries hold the change. SyncActionStates sets which commands are
 * on from the page, data, key and modified flags, and runs after every step; ShowForm_EditURL
 * finds an existing editor by its object name.
 */
#include "app/TformEditURL.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <stdexcept>

#include "app/ConnectionStatus.h"
#include "app/TformMotionZones.h"
#include "app/TformViewParent.h"
#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewRowsCheck.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/ReportProducers.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_VPE.h"
#include "services/BusyCursor.h"
#include "services/Language.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

constexpr const char* kFormName = "formEditURL";

// A row's text converted for the database calls.
std::string Text(const Tlinspector::Row* row) {
  return S(row->Text());
}

}  // namespace

TformEditURL::TformEditURL(QWidget* parent) : Tlform_InspDB(parent) {
  setObjectName(kFormName);
  pnlBanner->show();
  // Messages go to the banner; the default status bar stays hidden.
  stbDefault->hide();
  StatusPanel(0)->setAlignment(Qt::AlignCenter);

  actViewReconnect = new QAction("@Reconnect", this);
  actViewReconnect->setObjectName("actViewReconnect");
  actViewReconnect->setProperty("category", "AppSpecific");
  actViewReconnect->setIcon(CommandIcon(Glyph::Reconnect));
  // Starts off; SyncActionStates turns it on on the preview page while the camera is not
  // connected.
  actViewReconnect->setEnabled(false);
  WireAction(actViewReconnect);
  mnuView->addAction(actViewReconnect);
  tlbMainToolbar->insertAction(actNavigateFirst, actViewReconnect);
  tlbMainToolbar->insertSeparator(actNavigateFirst);

  actEditMotionZones = new QAction("@Motion Zones...", this);
  actEditMotionZones->setObjectName("actEditMotionZones");
  actEditMotionZones->setProperty("category", "AppSpecific");
  actEditMotionZones->setIcon(CommandIcon(Glyph::CameraGrid));
  WireAction(actEditMotionZones);
  mnuEdit->addSeparator();
  mnuEdit->addAction(actEditMotionZones);
  tlbMainToolbar->insertAction(actNavigateFirst, actEditMotionZones);
  tlbMainToolbar->insertSeparator(actNavigateFirst);

  // Program-wide commands inherited from the base form do not apply to this editor.
  for (auto* a :
       {actSystem, actSystemLogin, actSystemLogout, actSystemPreferences, actSystemLanguage,
        actSystemExit, actEditCopy, actViewShowStatusBar, actTools, actToolsOptions, actWindowTile,
        actWindowCascade, actHelp, actHelpHelpContents, actHelpEMailTechSupport, actHelpAbout})
    HideAction(a);

  // The rows exist before the preview is built and before the signals below can reach them.
  BuildRows();
  preview_.Build();
  connect(pgDefault, &QTabWidget::currentChanged, this, [this] { pgDefaultChange(); });
  // Only the camera model row reacts to an edit.
  connect(theInspector, &Tlinspector::Edited, this, [this](Tlinspector::Row* row) {
    if (row == inspCameraModel) inspCameraModelChange();
  });
}

TformEditURL::~TformEditURL() {
  ADS_FreeQuery(viewsDataSet_);
  ADS_FreeQuery(modelsDataSet_);
}

// The rows in the order the inspector shows them: each step adds its category's rows below
// those of the step before.
void TformEditURL::BuildRows() {
  BuildCameraRows();
  BuildConnectionRows();
  BuildSecurityRows();
  BuildViewRows();
  BuildMotionRows();
  BuildUnseenRows();
  theInspector->SetDividerPos(298);
}

void TformEditURL::BuildCameraRows() {
  using Kind = Tlinspector::RowKind;
  auto* i = theInspector;
  inspCameraDetails = i->AddCategory("inspCameraDetails", "@Camera Details");
  inspDescription = i->AddRow(inspCameraDetails, "inspDescription", Kind::Text, "@Description");
  inspDescription->maxLength = 50;
  inspEnabled = i->AddRow(inspCameraDetails, "inspEnabled", Kind::Check, "@Enabled");
  inspCameraModel = i->AddRow(inspCameraDetails, "inspCameraModel", Kind::Pick, "@Camera Model");
  inspCameraModel->chooseOnly = true;
}

void TformEditURL::BuildConnectionRows() {
  using Kind = Tlinspector::RowKind;
  auto* i = theInspector;
  inspConnectionDetails = i->AddCategory("inspConnectionDetails", "@Connection Details");
  inspProtocol = i->AddRow(inspConnectionDetails, "inspProtocol", Kind::Pick, "@Protocol");
  inspProtocol->pickItems = QStringList{kShownHttp, kShownRtsp};
  inspProtocol->chooseOnly = true;
  inspHostName = i->AddRow(inspConnectionDetails, "inspHostName", Kind::Text, "@Host Name");
  inspHostName->maxLength = 64;
  inspPort = i->AddRow(inspConnectionDetails, "inspPort", Kind::Text, "@Port");
  inspPort->maxLength = 5;
  inspURLPath = i->AddRow(inspConnectionDetails, "inspURLPath", Kind::Text, "@URL Path");
  inspURLPath->maxLength = 128;
  inspExtraInfo = i->AddRow(inspConnectionDetails, "inspExtraInfo", Kind::Text, "@Extra Info");
  inspExtraInfo->maxLength = 128;
  // The camera's smaller stream, shown in small tiles: a full URL, the login being the view's.
  inspSecondStream =
      i->AddRow(inspConnectionDetails, "inspSecondStream", Kind::Text, "@Second Stream");
  inspSecondStream->maxLength = 255;
}

void TformEditURL::BuildSecurityRows() {
  using Kind = Tlinspector::RowKind;
  auto* i = theInspector;
  inspSecurityDetails = i->AddCategory("inspSecurityDetails", "@SecurityDetails");
  inspUsername = i->AddRow(inspSecurityDetails, "inspUsername", Kind::Text, "@User Name");
  inspUsername->maxLength = 20;
  inspPassword = i->AddRow(inspSecurityDetails, "inspPassword", Kind::Text, "@Password");
  inspPassword->maxLength = 20;
  inspPassword->masked = true;
}

void TformEditURL::BuildViewRows() {
  using Kind = Tlinspector::RowKind;
  auto* i = theInspector;
  inspViewDetails = i->AddCategory("inspViewDetails", "@View Details");
  inspDisplayInView1 =
      i->AddRow(inspViewDetails, "inspDisplayInView1", Kind::Check, "@Display In View #1");
  inspStretchImage = i->AddRow(inspViewDetails, "inspStretchImage", Kind::Check, "@StretchImage");
  inspKeepAspect = i->AddRow(inspViewDetails, "inspKeepAspect", Kind::Check, "@Keep Aspect Ratio");
  // How vistrelon-recorder records the view: the modes by their stored names, as the command
  // line takes them.
  inspRecordMode = i->AddRow(inspViewDetails, "inspRecordMode", Kind::Pick, "@Recording Mode");
  // Offered as the stored mode names.
  for (const auto& mode : RecordModes()) inspRecordMode->pickItems << Q(mode);
  inspRecordMode->chooseOnly = true;
  inspKeepDays = i->AddRow(inspViewDetails, "inspKeepDays", Kind::Text, "@Keep Recordings");
  inspKeepDays->maxLength = 5;
}

// These rows join the View Details category below Keep Recordings; they have no category of their
// own.
void TformEditURL::BuildMotionRows() {
  using Kind = Tlinspector::RowKind;
  auto* i = theInspector;
  // Motion detection (and recording on motion): how it decides and how much it keeps around an
  // event.
  inspMotionSensitivity =
      i->AddRow(inspViewDetails, "inspMotionSensitivity", Kind::Text, "@Motion Sensitivity");
  inspMotionSensitivity->maxLength = 2;
  inspMotionMinArea = i->AddRow(inspViewDetails, "inspMotionMinArea", Kind::Text, "@Motion Area");
  inspMotionMinArea->maxLength = 6;
  inspPreRecordSeconds =
      i->AddRow(inspViewDetails, "inspPreRecordSeconds", Kind::Text, "@Seconds Before Motion");
  inspPreRecordSeconds->maxLength = 2;
  inspPostRecordSeconds =
      i->AddRow(inspViewDetails, "inspPostRecordSeconds", Kind::Text, "@Seconds After Motion");
  inspPostRecordSeconds->maxLength = 4;
  // With several recorders on one shared list, a view may be kept to one of them.
  inspRecorder = i->AddRow(inspViewDetails, "inspRecorder", Kind::Text, "@Only Recorder");
  inspRecorder->maxLength = 64;
}

void TformEditURL::BuildUnseenRows() {
  using Kind = Tlinspector::RowKind;
  auto* i = theInspector;
  // The cells of the picture that motion detection ignores travel with the record, so that an
  // edit keeps them.
  inspMotionZones = i->AddRow(nullptr, "inspMotionZones", Kind::Text, "MotionZones");
  inspMotionZones->SetVisible(false);
  // The record's keys travel with it, unseen.
  inspViewGUID = i->AddRow(nullptr, "inspViewGUID", Kind::Text, "ViewGUID");
  inspViewGUID->SetVisible(false);
  inspCameraGUID = i->AddRow(nullptr, "inspCameraGUID", Kind::Text, "CameraGUID");
  inspCameraGUID->SetVisible(false);
  // An ONVIF view's device address and endpoint travel with it too, so that saving an edit
  // keeps them.
  inspOnvifAddress = i->AddRow(nullptr, "inspOnvifAddress", Kind::Text, "OnvifAddress");
  inspOnvifAddress->SetVisible(false);
  inspOnvifEndpoint = i->AddRow(nullptr, "inspOnvifEndpoint", Kind::Text, "OnvifEndpoint");
  inspOnvifEndpoint->SetVisible(false);
}

void TformEditURL::SetupEditor(Tlform* owner, const QString& key, const QString& sortFieldName,
                               bool sortDescending) {
  // OnEditAction later refreshes this owner after a save or a delete.
  SetNotifyHandle(owner);
  SetFormKey(key);
  sortFieldName_ = sortFieldName;
  sortDescending_ = sortDescending;
  SetMinMaxPercent(60, 60, 0, 0);
  const QRect screen = ScreenGeometry(this);
  // The window opens at 68% of the screen's width and height, at the top left.
  setGeometry(0, 0, static_cast<int>(screen.width() * 0.68),
              static_cast<int>(screen.height() * 0.68));
}

bool TformEditURL::LoadData(std::string& errorText) {
  try {
    std::string inner;
    // Each load frees the earlier query first, so reloading replaces both result sets.
    ADS_FreeQuery(viewsDataSet_);
    if (!SelectViews(S(sortFieldName_), sortDescending_, viewsDataSet_, inner))
      throw std::runtime_error(inner);
    ADS_FreeQuery(modelsDataSet_);
    if (!SelectCameraModels(modelsDataSet_, inner)) throw std::runtime_error(inner);
    // The model list is rebuilt from scratch, so a reload does not repeat entries.
    inspCameraModel->pickItems.clear();
    for (modelsDataSet_->First(); !modelsDataSet_->Eof(); modelsDataSet_->Next())
      inspCameraModel->pickItems << Q(modelsDataSet_->FieldByName("Model"));
    // Rewound so that later locates start from the first model.
    modelsDataSet_->First();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("LoadData exception: ") + e.what();
    return false;
  }
}

// Failures are shown in a message, not returned, and leave the rows as they were.
void TformEditURL::Initialize(const std::string& fieldName, const std::string& value) {
  try {
    InitInspector(DescriptionIndex(), 45);
    std::string error;
    if (!LoadData(error)) throw std::runtime_error(error);
    // Whether the key is found is not checked; after a miss the cursor stays where the new query
    // put it.
    ADS_Locate(viewsDataSet_.get(), fieldName, value);
    DataSetToComponent();
  } catch (const std::exception& e) {
    DisplayMsg(std::string("Initialize exception: ") + e.what(), true);
  }
}

void TformEditURL::DataSetToComponent() {
  try {
    InitInspector(DescriptionIndex(), 45);
    rowsRecord_.Show(viewsDataSet_.get());
    // The form key comes from the shown record, so a stored record has a key and new rows do not.
    SetFormKey(inspViewGUID->Text());
    // The model is found by the view's camera key. An unknown key falls back to the placeholder
    // model if it is listed; otherwise the row keeps its text.
    if (ADS_Locate(modelsDataSet_.get(), "CameraGUID", Text(inspCameraGUID)))
      inspCameraModel->SetText(Q(ADS_FieldAsString(modelsDataSet_.get(), "Model")));
    else if (ADS_Locate(modelsDataSet_.get(), "Model", kPlaceholderModel))
      inspCameraModel->SetText(kPlaceholderModel);
    // Every record shown reconnects the preview to the camera it describes.
    PreviewConnect(true);
    SyncActionStates();
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DataSetToComponent exception: ") + e.what(), true);
  }
}

bool TformEditURL::ValidateInput() {
  return ViewRowsCheck(*this, rowsRecord_).Run();
}

std::string TformEditURL::PickedModelKey() {
  // An empty key when the typed model is not in the list.
  if (!ADS_Locate(modelsDataSet_.get(), "Model", Text(inspCameraModel))) return {};
  return ADS_FieldAsString(modelsDataSet_.get(), "CameraGUID");
}

void TformEditURL::EditInsert() {
  try {
    // The key is made here, not by the insert, so the hidden rows and Initialize can find the new
    // record.
    const std::string key = ADS_NewGUID();
    const std::string modelKey = PickedModelKey();
    std::string error;
    if (!Exec_CA_VIEW_Ins_URL(rowsRecord_.Read(key, modelKey), error))
      throw std::runtime_error(error);
    inspViewGUID->SetText(Q(key));
    inspCameraGUID->SetText(Q(modelKey));
    // Read before Initialize reloads the rows, so the banner names the view just saved even if
    // another record is shown afterwards.
    const std::string description = Text(inspDescription);
    Initialize("ViewGUID", key);
    SetBannerText(Q(FillIn(Translate("CAMERA_VIEW_SAVED"), description)));
    // A camera added to be seen is seen: viewer 1 makes room for it.
    if (Text(inspEnabled) == kFlagOn && Text(inspDisplayInView1) == kFlagOn) MakeRoomForNewView(1);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("EditInsert exception: ") + e.what(), true);
  }
}

void TformEditURL::EditModify() {
  try {
    // Without any record nothing is saved or reloaded.
    if (!ADS_HasData(viewsDataSet_.get(), false)) return;
    const std::string key = ADS_FieldAsString(viewsDataSet_.get(), "ViewGUID");
    // A record without a key is not written, but the rows are still reloaded.
    if (!key.empty()) {
      std::string error;
      if (!Exec_CA_VIEW_Mod_URL(rowsRecord_.Read(key, PickedModelKey()), error))
        throw std::runtime_error(error);
    }
    const std::string description = Text(inspDescription);
    Initialize("ViewGUID", key);
    if (!key.empty()) SetBannerText(Q(FillIn(Translate("CAMERA_VIEW_SAVED"), description)));
  } catch (const std::exception& e) {
    DisplayMsg(std::string("EditModify exception: ") + e.what(), true);
  }
}

void TformEditURL::EditDelete() {
  try {
    // Asks first, before checking that there is anything to delete.
    if (DisplayPrompt(Translate("~DELETE_ITEM_PROMPT")) != mrOK) return;
    if (!ADS_HasData(viewsDataSet_.get(), false)) return;
    const std::string key = ADS_FieldAsString(viewsDataSet_.get(), "ViewGUID");
    if (key.empty()) return;
    // The record after the deleted one follows it; after the last one, nothing matches the
    // deleted key and the first record is shown.
    viewsDataSet_->Next();
    const std::string followUp = ADS_FieldAsString(viewsDataSet_.get(), "ViewGUID");
    std::string error;
    if (!Exec_CA_VIEW_Del_URL(key, error)) throw std::runtime_error(error);
    Initialize("ViewGUID", followUp);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("EditDelete exception: ") + e.what(), true);
  }
}

void TformEditURL::EditClear() {
  try {
    InitInspector(DescriptionIndex(), 45);
    // A cleared form points at the placeholder model when it is listed.
    if (ADS_Locate(modelsDataSet_.get(), "Model", kPlaceholderModel))
      inspCameraModel->SetText(kPlaceholderModel);
    // The defaults of a new record: "0" and "1" are the flag texts of the check rows.
    inspEnabled->SetText("0");
    inspProtocol->SetText(kShownHttp);
    inspStretchImage->SetText("1");
    inspKeepAspect->SetText("1");
    inspDisplayInView1->SetText("0");
    inspRecordMode->SetText(kRecordOff);
    inspKeepDays->SetText("0");
    inspMotionSensitivity->SetText("5");
    inspMotionMinArea->SetText("1");
    inspPreRecordSeconds->SetText("5");
    inspPostRecordSeconds->SetText("10");
    // An empty key turns Modify and Delete off until the record is saved.
    SetFormKey(QString());
  } catch (const std::exception& e) {
    DisplayMsg(std::string("EditClear exception: ") + e.what(), true);
  }
}

bool TformEditURL::NewCamera() {
  // Commits the open cell edit so that the modified flag is up to date.
  theInspector->PostEditor();
  // Refused, returning false, while there are unsaved changes.
  if (GetRecordModified()) return false;
  pgDefault->setCurrentWidget(tsDefault);
  EditClear();
  // A new camera starts enabled and in viewer 1, so that EditInsert makes room for it there.
  inspEnabled->SetText("1");
  inspDisplayInView1->SetText("1");
  FocusInspectorRow(inspDescription);
  SyncActionStates();
  return true;
}

void TformEditURL::OnEditAction(int kind) {
  switch (kind) {
    case kEditInsert:
      // Insert and modify run only when the rows pass the check.
      if (ValidateInput()) EditInsert();
      break;
    case kEditModify:
      if (ValidateInput()) EditModify();
      break;
    case kEditDelete:
      EditDelete();
      break;
    case kEditUndo:
      DataSetToComponent();
      break;
    case kEditClear:
      EditClear();
      break;
    default:
      break;
  }
  SyncActionStates();
  // The main window reloads its list when it is next activated, whatever happened here; and
  // now, so that a view saved here is listed there at once.
  if (kind == kEditInsert || kind == kEditModify || kind == kEditDelete) {
    SendDataRefreshNeeded();
    // Only a visible owner reloads at once; a hidden one waits for the refresh message.
    if (Tlform* owner = GetNotifyHandle(); owner && owner->isVisible()) owner->RefreshData();
  }
}

void TformEditURL::OnRefreshRecord() {
  // Reloads the queries and shows the same record again.
  if (ADS_HasData(viewsDataSet_.get(), false))
    Initialize("ViewGUID", ADS_FieldAsString(viewsDataSet_.get(), "ViewGUID"));
  SyncActionStates();
}

void TformEditURL::OnNavigate(int kind) {
  try {
    if (!ADS_HasData(viewsDataSet_.get(), false)) return;
    switch (kind) {
      case kNavigateFirst:
        viewsDataSet_->First();
        break;
      case kNavigatePrior:
        viewsDataSet_->Prior();
        break;
      case kNavigateNext:
        viewsDataSet_->Next();
        break;
      case kNavigateLast:
        viewsDataSet_->Last();
        break;
      default:
        // An unknown kind returns without reloading the rows.
        return;
    }
    DataSetToComponent();
  } catch (const std::exception& e) {
    DisplayMsg(std::string("OnNaviate exception: ") + e.what(), true);
  }
}

void TformEditURL::SyncActionStates() {
  // Actions change state while the constructor runs, before the reconnect action exists.
  if (!actViewReconnect) return;  // still being built
  // R: the rows page is shown. D: the query holds a record. K: the rows have a stored key. M: the
  // rows are modified.
  const bool R = pgDefault->currentWidget() == tsDefault;
  const bool D = ADS_HasData(viewsDataSet_.get(), false);
  const bool K = !FormKeyText().isEmpty();
  const bool M = GetRecordModified();
  actViewReconnect->setEnabled(!R && !lframe_IPCamViewer1->IsConnected());
  // Insert needs changes; Modify needs a stored record with changes; Delete needs a stored record.
  // Moving to another record is locked while changes are unsaved.
  actEditInsert->setEnabled(R && M);
  actEditModify->setEnabled(R && D && K && M);
  actEditDelete->setEnabled(R && D && K);
  actEditUndo->setEnabled(R && M);
  actEditClear->setEnabled(R);
  actEditMotionZones->setEnabled(R);
  actViewRefresh->setEnabled(R);
  actPrintPrintDetail->setEnabled(R);
  for (auto* a : {actNavigateFirst, actNavigatePrior, actNavigateNext, actNavigateLast})
    a->setEnabled(!M);
}

void TformEditURL::shr_Action_On_Execute(QAction* sender) {
  // Disabled commands are ignored. The base form handles each command first, then this form's own
  // commands follow.
  if (!sender || !sender->isEnabled()) return;
  Tlform_InspDB::shr_Action_On_Execute(sender);
  if (sender == actViewReconnect) {
    PreviewConnect(true);
  } else if (sender == actEditMotionZones) {
    EditMotionZones();
  } else if (sender == actPrintPrintDetail) {
    VPE_Print(TranslateQ("PREVIEW_CAMERA_URL"), QString(), 0, "PREVIEW_CAMERA_URL", false);
  }
}

bool TformEditURL::FormCloseQuery() {
  // Closing is refused while changes are unsaved.
  theInspector->PostEditor();
  if (!GetRecordModified()) return true;
  DisplayMsg(Translate("~SAVE_BEFORE_MOVING_RECORD_POINTER"), false);
  return false;
}

void TformEditURL::EditMotionZones() {
  try {
    theInspector->PostEditor();
    // The picture comes from the camera the rows describe now; rows that make no address
    // leave the grid on its grey area.
    std::string url;
    // Rows that make no URL give an empty one, which leaves the grid on its grey area.
    if (!rowsRecord_.URL(url)) url.clear();
    auto* dialog = new TformMotionZones(this, Text(inspMotionZones), url);
    connect(dialog, &TformMotionZones::ZonesAccepted, this, [this](const QString& painted) {
      // Stored as the table reads it: nothing ignored is the empty text, so that opening the
      // dialog and pressing OK changes nothing.
      std::string zones;
      // Text that does not parse, or zones equal to the stored ones, leaves the record unmodified.
      if (!ParseMotionZones(S(painted), zones) || Q(zones) == inspMotionZones->Text()) return;
      inspMotionZones->SetText(Q(zones));
      SetRecordModified(true);
      SyncActionStates();
    });
    dialog->ShowModal();
  } catch (const std::exception& e) {
    DisplayMsg(std::string("EditMotionZones exception: ") + e.what(), true);
  }
}

void TformEditURL::pgDefaultChange() {
  // Set while this handler moves the page back itself, so that the move does not run the check
  // again.
  if (pageChangeRefused_) return;
  // The preview is entered only with rows that make a URL.
  if (pgDefault->currentWidget() == tsURLPreview && !ValidateInput()) {
    pageChangeRefused_ = true;
    pgDefault->setCurrentWidget(tsDefault);
    pageChangeRefused_ = false;
    SyncActionStates();
    return;
  }
  // Leaving the preview disconnects it; entering it tells the preview.
  if (pgDefault->currentWidget() == tsDefault) PreviewConnect(false);
  if (pgDefault->currentWidget() == tsURLPreview) preview_.Entered();
  SyncActionStates();
}

void TformEditURL::PreviewConnect(bool connect) {
  preview_.Connect(connect);
}

void TformEditURL::WMCameraConnectStatus(int code) {
  preview_.ConnectStatus(code);
}

void TformEditURL::inspCameraModelChange() {
  try {
    theInspector->PostEditor();
    const std::string model = Trim(Text(inspCameraModel));
    // An empty or unknown model leaves the rows alone.
    if (model.empty() || !ADS_Locate(modelsDataSet_.get(), "Model", model)) return;
    const std::string path = ADS_FieldAsString(modelsDataSet_.get(), "URLPath");
    // A URL path already typed is never replaced, nor the protocol it was typed for; a path
    // taken from the model comes with the model's protocol.
    if (!path.empty() && Trim(Text(inspURLPath)).empty()) {
      inspURLPath->SetText(Q(path));
      inspProtocol->SetText(ShownProtocol(ADS_FieldAsString(modelsDataSet_.get(), "Protocol")));
    }
  } catch (...) {
    // Only a convenience: without the model's path the user types one.
  }
}

void TformEditURL::VPE_Print(const QString& title, const QString& subtitle, int orientation,
                             const std::string& reportName, bool directPrint) {
  // The busy cursor lasts until the report preview is built.
  BusyCursor busy;
  try {
    theInspector->PostEditor();
    // The report is built from the inspector's rows; an orientation of 1 passes true.
    Tlform_VPE* preview = ShowForm_CustomReport(ReportFromInspector(*theInspector, title, subtitle),
                                                title, reportName, orientation == 1);
    // Printed at once only when asked and when the preview exists.
    if (preview && directPrint) preview->PrintContents();
  } catch (const std::exception& e) {
    DisplayMsg(std::string("VPE_Print exception: ") + e.what(), true);
  }
}

void TformEditURL::ApplyLanguage() {
  Tlform_InspDB::ApplyLanguage();
  SetBannerText(TranslateQ("EDIT_URL_INFO"));
  actViewReconnect->setText(TranslateQ("CAMERA_RECONNECT"));
  actEditMotionZones->setText(TranslateQ("MOTION_ZONES_EDIT"));
  pgDefault->setTabText(pgDefault->indexOf(tsURLPreview), TranslateQ("URL_PREVIEW"));
  // Pairs each shown row with its text key. The hidden rows get no caption.
  const std::pair<Tlinspector::Row*, const char*> captions[] = {
      {inspCameraDetails, "CAMERA_DETAILS"},
      {inspConnectionDetails, "CONNECTION_DETAILS"},
      {inspSecurityDetails, "SECURITY_DETAILS"},
      {inspViewDetails, "VIEW_DETAILS"},
      {inspDescription, "DESCRIPTION"},
      {inspEnabled, "ENABLED"},
      {inspProtocol, "PROTOCOL"},
      {inspHostName, "HOST_NAME"},
      {inspPort, "PORT"},
      {inspUsername, "USERNAME"},
      {inspPassword, "PASSWORD"},
      {inspURLPath, "URL_PATH"},
      {inspExtraInfo, "EXTRA_INFO"},
      {inspSecondStream, "SECOND_STREAM"},
      {inspCameraModel, "CAMERA_MODEL"},
      {inspStretchImage, "CAMERA_STRETCH_IMAGE"},
      {inspKeepAspect, "CAMERA_KEEP_ASPECT_RATIO"},
      {inspDisplayInView1, "DISPLAY_IN_VIEW_1"},
      {inspRecordMode, "RECORD_MODE"},
      {inspKeepDays, "KEEP_DAYS"},
      {inspMotionSensitivity, "MOTION_SENSITIVITY"},
      {inspMotionMinArea, "MOTION_MIN_AREA"},
      {inspPreRecordSeconds, "MOTION_PRE_RECORD"},
      {inspPostRecordSeconds, "MOTION_POST_RECORD"},
      {inspRecorder, "ONLY_RECORDER"},
  };
  for (const auto& [row, key] : captions) row->SetCaption(TranslateQ(key));
  update();
}

TformEditURL* ShowForm_EditURL(Tlform* owner, const QString& key, const QString& sortFieldName,
                               bool sortDescending) {
  // One editor at a time: an open one is found by its object name.
  TformEditURL* editor = qobject_cast<TformEditURL*>(FindFormByName(kFormName));
  const bool created = !editor;
  try {
    if (created) {
      // Owned by the main window, but shown as a window of its own.
      editor = new TformEditURL(MainForm());
      editor->setWindowFlag(Qt::Window);
      editor->SetupEditor(owner, key, sortFieldName, sortDescending);
      editor->show();
      // Loaded after it is shown, at the record with the given key.
      editor->Initialize("ViewGUID", S(key));
      return editor;
    }
    ActivateWindow(editor);
    // An editor with unsaved changes is brought forward but keeps its record.
    if (editor->GetRecordModified()) {
      DisplayMsg(Translate("~SAVE_BEFORE_MOVING_RECORD_POINTER"), false);
      return editor;
    }
    // A different key moves to that record. If it is missing, the user is told, and the current
    // record is shown again.
    if (key != editor->FormKeyText()) {
      editor->SetFormKey(key);
      if (!ADS_Locate(editor->ViewsDataSet(), "ViewGUID", S(key)))
        DisplayMsg(Translate("~RECORD_NOT_ACCESSIBLE"), false);
      editor->DataSetToComponent();
    }
    return editor;
  } catch (const std::exception& e) {
    // After a failure the editor is closed and nullptr is returned.
    if (editor) editor->close();
    DisplayMsg(std::string("ShowForm_EditURL exception: ") + e.what(), true);
    return nullptr;
  }
}

}  // namespace vistrelon
