/*
 * Builds the main window on top of the toolbar form. It adds its own commands to the menus and
 * toolbar, puts the camera view grid on the default tab, and runs a half-second clock in the first
 * status panel. Start-up records the program folder. It then either shows the database's opening
 * notice or rebuilds the indexes, and the first activation loads the grid. Commands are dispatched
 * in shr_Action_On_Execute after the base form has seen them. The sort field and direction set by
 * header clicks feed both the list query and the record editor.
 */
#include "app/TformMain.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cerrno>
#include <stdexcept>

#include "app/RecordingQuestions.h"
#include "app/TformAbout.h"
#include "app/TformEditURL.h"
#include "app/TformFindCameras.h"
#include "app/TformPlayAVIFile.h"
#include "app/TformTimeline.h"
#include "app/TformViewParent.h"
#include "data/camera/CameraDb.h"
#include "data/camera/CameraTables.h"
#include "data/engine/AdsDatabase.h"
#include "data/schema/SchemaUpgrade.h"
#include "engine/capture/CaptureCount.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/Tlframe_CXGrid.h"
#include "services/AppPaths.h"
#include "services/BusyCursor.h"
#include "services/ErrorLog.h"
#include "services/Language.h"
#include "services/MailSender.h"
#include "services/ProgramFiles.h"
#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "services/Utilities.h"
#include "shared/CameraModelUpdate.h"

namespace vistrelon {

namespace {

// The store DoWriteInstallPath writes to. It is set only through SetInstallPathStore, and while it
// is null the machine store is used.
RegIni* g_installPathStore = nullptr;

// ApplicationOnHelp looks this name up through FindProgramFile. When it is not found, the name is
// joined to the system text for a missing file.
constexpr const char* kManualFileName = "VistrelonManual.htm";

// Window updates stay suspended while the list is rebuilt, whatever happens.
class UpdatesSuspended {
 public:
  // Remembers the earlier state, so the destructor restores that state rather than forcing updates
  // on. A guard inside another guard therefore leaves updates off until the outer one ends.
  explicit UpdatesSuspended(QWidget* w) : w_(w), was_(w->updatesEnabled()) {
    w_->setUpdatesEnabled(false);
  }
  ~UpdatesSuspended() { w_->setUpdatesEnabled(was_); }
  // Copying is deleted, so no two guards ever restore the same widget.
  UpdatesSuspended(const UpdatesSuspended&) = delete;
  UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

 private:
  QWidget* w_;
  bool was_;
};

}  // namespace

// ApplyLanguage passes this as both captions, so the title stays the same in every language.
const QString TformMain::AppTitleText = "V i s t r e l o n  -  V2.0";

// Ownership is not taken. The store must outlive the window's start-up, because DoWriteInstallPath
// writes to it from DoStartup during construction, so it has to be set before the window is made.
void TformMain::SetInstallPathStore(RegIni* store) {
  g_installPathStore = store;
}

TformMain::TformMain(QWidget* parent) : Tlform_CXToolbar(parent) {
  setObjectName("formMain");
  // Only the first main window made becomes the main form; a later one leaves it as it was.
  if (!MainForm()) SetMainForm(this);
  // BuildWindow runs first, so every action, panel and grid that ApplyLanguage writes to already
  // exists. DoStartup, which starts the clock, runs last.
  BuildWindow();
  // FormCreate: the window cannot be made smaller than half the screen.
  SetMinMaxPercent(50, 50, 0, 0);
  // The handler captures this. The destructor clears it, so help never calls into a window that is
  // gone.
  SetApplicationHelpHandler([this] { return ApplicationOnHelp(); });
  InstallFootageBrowser();
  LoadLanguageFile("");
  FillLanguageMenu(mnuSystemLanguage);
  DoStartup();
}

TformMain::~TformMain() {
  // The clock is stopped first so its timeout does not write to the status panel while the window
  // is torn down.
  if (tmrDateTime) tmrDateTime->stop();
  SetApplicationHelpHandler(nullptr);
}

QAction* TformMain::NewAppAction(const char* name, const char* design) {
  // The action is owned by this window. The category property marks it as one of this program's
  // own commands, and WireAction is given it before it is returned.
  auto* action = new QAction(QString::fromLatin1(design), this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", "AppSpecific");
  WireAction(action);
  return action;
}

void TformMain::BuildWindow() {
  // The starting size. SetMinMaxPercent in the constructor then limits how small the window can be
  // made.
  resize(754, 475);

  actEditEditURL = NewAppAction("actEditEditURL", "@Edit URL");
  // Both the main Return key and the keypad Enter are bound, so Ctrl with either opens the editor.
  actEditEditURL->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  actEditEditURL->setIcon(CommandIcon(Glyph::EditUrl));
  actEditNewCamera = NewAppAction("actEditNewCamera", "@New Camera...");
  actEditNewCamera->setIcon(CommandIcon(Glyph::Insert));
  actEditFindCameras = NewAppAction("actEditFindCameras", "@Find Cameras...");
  actEditFindCameras->setIcon(CommandIcon(Glyph::CameraGrid));
  actViewCameraViewer1 = NewAppAction("actViewCameraViewer1", "@Camera Viewer #1");
  actViewCameraViewer1->setIcon(CommandIcon(Glyph::CameraGrid));
  actViewListCapturedFootage = NewAppAction("actViewListCapturedFootage", "@List Captured Footage");
  actViewListCapturedFootage->setIcon(CommandIcon(Glyph::FilmStrip));
  actViewListCapturedFootage->setToolTip("@List Captured Footage");
  actToolsUpdateCameraModels = NewAppAction("actToolsUpdateCameraModels", "@Update Camera Models");

  // Menus: Edit ends with Edit URL; View gains Refresh, the viewer and the footage list, each
  // a group; Tools gains the model update.
  mnuEdit->addSeparator();
  mnuEdit->addAction(actEditNewCamera);
  mnuEdit->addAction(actEditFindCameras);
  mnuEdit->addAction(actEditEditURL);
  mnuView->addSeparator();
  mnuView->addAction(actViewCameraViewer1);
  mnuView->addSeparator();
  mnuView->addAction(actViewListCapturedFootage);
  actViewTimeline = NewAppAction("actViewTimeline", "@Timeline");
  mnuView->addAction(actViewTimeline);
  mnuTools->addAction(actToolsUpdateCameraModels);

  // Base-form commands that this window does not offer are hidden.
  for (auto* a :
       {actSystemLogin, actSystemLogout, actEditInsert, actEditModify, actEditDelete, actEditCopy,
        actEditUndo, actEditClear, actPrintPrintDetail, actPrintPrintContents, actPrintPrinterSetup,
        actToolsOptions, actWindowTile, actWindowCascade})
    HideAction(a);
  // Go To starts disabled, and shr_Action_On_Execute disables it again after each command.
  actWindowGoTo->setText("@Go To");
  actWindowGoTo->setEnabled(false);
  mnuWindowGoto->setEnabled(false);

  tlbMainToolbar->addAction(actEditNewCamera);
  tlbMainToolbar->addAction(actEditFindCameras);
  tlbMainToolbar->addAction(actEditEditURL);
  tlbMainToolbar->addSeparator();
  tlbMainToolbar->addAction(actViewRefresh);
  tlbMainToolbar->addSeparator();
  tlbMainToolbar->addAction(actViewCameraViewer1);

  // The banner: the program's picture, the welcome text and the product name on the right.
  pnlBanner->setFixedHeight(50);
  pnlBanner->show();
  imgBanner->setFixedWidth(45);
  imgBanner2 = new QLabel(pnlBanner);
  imgBanner2->setObjectName("imgBanner2");
  imgBanner2->setTextFormat(Qt::RichText);
  imgBanner2->setText(
      "<span style='font-size:17pt; font-weight:600; color:#2d6ebe; letter-spacing:3px;'>"
      "VISTRELON</span>");
  imgBanner2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pnlBanner->layout()->addWidget(imgBanner2);

  // Status bar: the clock in panel 0, panel 1 takes the rest.
  StatusPanel(0)->setAlignment(Qt::AlignCenter);
  AddStatusPanel(0, Qt::AlignLeft | Qt::AlignVCenter);

  // The grid is parented to the default tab and fills it with zero margins. Its find list is kept
  // sorted.
  frameCXGrid = new Tlframe_CXGrid(tsDefault);
  frameCXGrid->setObjectName("frameCXGrid");
  frameCXGrid->SetFindListSorted(true);
  auto* page = new QVBoxLayout(tsDefault);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(frameCXGrid);

  tmrDateTime = new QTimer(this);
  tmrDateTime->setObjectName("tmrDateTime");
  // At 500 ms the seconds shown are never more than half a second behind. DoStartup starts the
  // timer.
  tmrDateTime->setInterval(500);
  connect(tmrDateTime, &QTimer::timeout, this, &TformMain::tmrDateTimeTimer);
}

void TformMain::DoStartup() {
  // Recording the install path never stops start-up; its error text is discarded.
  DoWriteInstallPath();
  std::string error;
  // When the notice is empty the indexes are rebuilt, and a failure is shown as an error. Start-up
  // goes on in both cases.
  const std::string& notice = LastSchemaOpening().notice;
  if (!notice.empty())
    // A later release's database: shown, never changed, not even its indexes.
    statusBar()->showMessage(QString::fromStdString(notice));
  else if (!DoUpdateDatabaseIndex(error))
    DisplayMsg(error, true);
  // The clock is painted at once, so the panel is not blank for the first half second.
  tmrDateTime->start();
  tmrDateTimeTimer();
  SetNotifyHandle(this);
  // The default tab comes to the front before the position is restored and the window is placed on
  // the work area.
  pgDefault->setCurrentWidget(tsDefault);
  KeepPosition();
  PlaceOnWorkArea(this);
}

void TformMain::DoWriteInstallPath() {
  std::string error;
  // A store set through SetInstallPathStore takes the place of the machine store.
  RegIni& store = g_installPathStore ? *g_installPathStore : MachineStore();
  // Without the right to write the machine store the path is simply not recorded.
  Reg_WriteKeyValue(store, "MACHINE", kInstallKeyPath, error, GetExeFolder(), "Path");
}

void TformMain::tmrDateTimeTimer() {
  // A 24-hour clock with seconds, in year.month.day order.
  StatusPanel(0)->setText(QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss"));
}

void TformMain::FormActivate() {
  // On the first activation only, the window is painted and pending events are processed before
  // the list is loaded. The window therefore appears before a slow query fills the grid. Later
  // activations go straight to the base form.
  if (!firstActivationDone_) {
    repaint();
    QCoreApplication::processEvents();
    firstActivationDone_ = true;
    DoDataRefreshNeeded();
  }
  Tlform_CXToolbar::FormActivate();
}

void TformMain::shr_Action_On_Execute(QAction* sender) {
  // A null or disabled sender is ignored.
  if (!sender || !sender->isEnabled()) return;
  // The About command shows this program's own box instead of the standard one.
  if (sender != actHelpAbout) Tlform_CXToolbar::shr_Action_On_Execute(sender);
  // Opening the Window menu fills Go To, which this window keeps disabled.
  actWindowGoTo->setEnabled(false);
  mnuWindowGoto->setEnabled(false);
  // Each command of this window goes to its own method. A command that matches none of them has
  // been handled by the base form alone.
  if (sender == actEditEditURL) {
    DoEditURL();
  } else if (sender == actEditNewCamera) {
    DoNewCamera();
  } else if (sender == actEditFindCameras) {
    DoFindCameras();
  } else if (sender == actToolsUpdateCameraModels) {
    DoUpdateCameraModels();
  } else if (sender == actViewRefresh) {
    DoDataRefreshNeeded();
  } else if (sender == actViewListCapturedFootage) {
    DoListCapturedFootage();
  } else if (sender == actViewTimeline) {
    ShowForm_Timeline();
  } else if (sender == actPrintPrintListing) {
    DoPrintGrid();
  } else if (sender == actHelpEMailTechSupport) {
    DoEMailTechSupport();
  } else if (sender == actViewCameraViewer1) {
    ShowForm_ViewParent(this, 1);
  } else if (sender == actHelpHelpContents) {
    ApplicationOnHelp();
  } else if (sender == actHelpAbout) {
    TformAbout::ShowAboutBox("Copyright (C) Halvorane",
                             TranslateQ("~VISIT_US_AT_WWW") + " www.halvorane.com",
                             "http://www.halvorane.com");
  }
}

void TformMain::WMFrameNotification(int code, const QString&, qintptr) {
  // Only a double click in the grid is handled; the frame name and the parameter are ignored.
  if (code == FN_GRIDDBLCLICK) DoEditURL();
}

void TformMain::WMGridColumnHeaderClick(int column) {
  // Every header click flips the direction, even on a new column. Starting ascending, a click on
  // Port sorts by Port descending, and a click on Host Name then sorts by Host Name ascending.
  sortDescending_ = !sortDescending_;
  sortFieldName_ = frameCXGrid->ColumnFieldName(column);
  DoDataRefreshNeeded();
}

void TformMain::DoEditURL() {
  // The editor walks the views in the order of this list.
  ShowForm_EditURL(this, Q(ADS_FieldAsString(frameCXGrid->GetDataSet(), "ViewGUID")),
                   sortFieldName_, sortDescending_);
}

void TformMain::DoNewCamera() {
  // An open editor holding an unsaved edit keeps it and says so.
  if (auto* open = qobject_cast<TformEditURL*>(FindFormByName("formEditURL"))) {
    ActivateWindow(open);
    // A false answer means the editor keeps its unsaved record. The editor stays in front with the
    // message.
    if (!open->NewCamera()) DisplayMsg(Translate("~SAVE_BEFORE_MOVING_RECORD_POINTER"), false);
    return;
  }
  // An empty GUID is passed, and NewCamera is called only when the editor was made.
  if (TformEditURL* editor = ShowForm_EditURL(this, QString(), sortFieldName_, sortDescending_))
    editor->NewCamera();
}

void TformMain::DoFindCameras() {
  // One window at a time; it goes when closed.
  if (auto* open = findChild<TformFindCameras*>("formFindCameras")) {
    ActivateWindow(open);
    return;
  }
  auto* dialog = new TformFindCameras(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->show();
}

void TformMain::DoListCapturedFootage() {
  ShowForm_PlayAVIFile(this, 0);
}

void TformMain::DoPrintGrid() {
  frameCXGrid->VPE_Print(TranslateQ("PREVIEW_CAMERA_URLS"), true, "PREVIEW_CAMERA_URLS");
}

void TformMain::DoEMailTechSupport() {
  std::string error;
  // On failure the message is the error, followed by the mail-program text filled in first with
  // the support mailbox and then with the error log's name.
  if (!EMailTechSupport(error))
    DisplayMsg(
        error + "\r\n" +
            FillIn(FillIn(Translate("MAIL_NO_PROGRAM"), GetSupportMailbox()), GetErrorLogName()),
        true);
}

bool TformMain::SetGridCaptions(std::string& errorText) {
  // Nine captions in the grid's column order; three carry the c; prefix for SetDBGridCaptions.
  const QStringList captions = {
      TranslateQ("DESCRIPTION"), "c;" + TranslateQ("ENABLED"), TranslateQ("HOST_NAME"),
      TranslateQ("PORT"),        TranslateQ("URL_PATH"),       "c;" + TranslateQ("VIEW_IN") + " #1",
      TranslateQ("PROTOCOL"),    TranslateQ("RECORD_MODE"),    "c;" + TranslateQ("RECORDING_NOW")};
  return frameCXGrid->SetDBGridCaptions(captions, errorText);
}

void TformMain::DoDataRefreshNeeded() {
  // The guard restores updates on every exit, including through the catch.
  UpdatesSuspended suspended(this);
  try {
    // The statement follows the current sort. An empty field name is passed as it is, and the sort
    // indicator then names Description.
    const std::string sql = ViewListStatement(S(sortFieldName_), sortDescending_);
    // The selected view is read before the query replaces the rows, so LocateRow can return to it.
    // With no selection the grid stays where the query leaves it.
    const QString selected = Q(ADS_FieldAsString(frameCXGrid->GetDataSet(), "ViewGUID"));
    std::string error;
    std::int64_t count = 0;
    // The two password entries and the two GUID field names are handed to the query. A failure
    // becomes the exception shown below.
    if (!frameCXGrid->ExecuteQuery(kSharedConnectionName, sql, error, count,
                                   {CaViewPasswordEntry(), CaCameraPasswordEntry()},
                                   {"ViewGUID", "CameraGUID"}))
      throw std::runtime_error(error);
    if (!selected.isEmpty()) frameCXGrid->LocateRow("ViewGUID", selected);
    // Any failing step ends the refresh at that point, and the message shown names this method.
    if (!SetGridCaptions(error)) throw std::runtime_error(error);
    frameCXGrid->ShowItemCount(QString(), false);
    frameCXGrid->FitColumns(true, true);
    frameCXGrid->ShowSortIndicator(sortFieldName_.isEmpty() ? "Description" : sortFieldName_,
                                   sortDescending_);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DoDataRefreshNeeded exception: ") + e.what(), true);
  }
}

bool TformMain::ApplicationOnHelp() {
  // The busy cursor lasts through the lookup and the launch, and ends on every return.
  BusyCursor busy;
  try {
    const std::string manual = FindProgramFile(kManualFileName);
    // An empty path means the manual was not found among the program files.
    if (manual.empty())
      throw std::runtime_error(std::string(kManualFileName) + ": " + SystemErrorText(ENOENT));
    std::string why;
    // The operation's text first, then what a person can do about it.
    if (!ShellOpen(Q(manual), why))
      throw std::runtime_error(why + "\r\n" + FillIn(Translate("HELP_NO_BROWSER"), manual));
    return true;
  } catch (const std::exception& e) {
    DisplayMsg(std::string("ApplicationOnHelp exception: ") + e.what(), true);
    return false;
  }
}

bool TformMain::DoExitProgram() {
  // The question is built from the number of recordings running. Any answer other than OK keeps
  // the program running and returns false to the close query.
  if (DisplayPrompt(ExitQuestion(ActiveCaptureCount())) != mrOK) return false;
  tmrDateTime->stop();
  // Quitting closes the other windows at once; the user has answered for their recordings.
  SetLeavingProgram(true);
  QCoreApplication::quit();
  SetLeavingProgram(false);
  return true;
}

void TformMain::DoUpdateCameraModels() {
  // The update never runs while a camera record editor is open.
  if (Tlform* editor = FindFormByName("formEditURL")) {
    DisplayMsg(Translate("CLOSE_EDIT_BEFORE_PROCEEDING"), false);
    ActivateWindow(editor);
    return;
  }
  std::string message;
  // The message is shown in both cases, marked as an error only when the update failed.
  const bool ok = RunCameraModelUpdate("", message);
  DisplayMsg(message, !ok);
}

void TformMain::ApplyLanguage() {
  // The base form's texts come first, then this window's own. The grid captions are set again so
  // the column headers follow the language too.
  Tlform_CXToolbar::ApplyLanguage();
  SetCaptions(AppTitleText, AppTitleText);
  actEditEditURL->setText(TranslateQ("EDIT_URL"));
  actEditNewCamera->setText(TranslateQ("NEW_CAMERA"));
  actEditFindCameras->setText(TranslateQ("FIND_CAMERAS"));
  actViewCameraViewer1->setText(TranslateQ("CAMERA_VIEWER") + " #1");
  actViewListCapturedFootage->setText(TranslateQ("CAMERA_LIST_CAPTURED_FOOTAGE"));
  actViewListCapturedFootage->setToolTip(actViewListCapturedFootage->text());
  actViewTimeline->setText(TranslateQ("TIMELINE_CAPTION"));
  actToolsUpdateCameraModels->setText(TranslateQ("CAMERA_UPDATE_CAMERA_MODELS"));
  SetBannerText(TranslateQ("WELCOME_VISTRELON"));
  pgDefault->setTabText(pgDefault->indexOf(tsDefault), TranslateQ("CAMERA_URLS"));
  std::string error;
  if (!SetGridCaptions(error)) DisplayMsg(error, true);
  update();
}

}  // namespace vistrelon
