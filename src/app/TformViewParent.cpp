/*
 * Runs a camera viewer window that lays out live camera tiles (TformViewChild) in a grid, with
 * View and Camera menus, capture settings and a status line showing the capture folder. The
 * constructor builds the menus and the tile area, and Initialize must follow: it names the window,
 * which also names its settings section, reads the stored options and fills the capture lists.
 * ShowViews is the one place tiles are created, kept or closed. It reads the views from the
 * database, keeps tiles whose view is still listed, asks before closing recording tiles, then
 * arranges and connects. Every menu command is routed through shr_Action_On_Execute, which picks
 * its work by the sending action. ShowForm_ViewParent opens or reuses one viewer per view number,
 * and MakeRoomForNewView grows a viewer's layout when a view is added.
 */
#include "app/TformViewParent.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <stdexcept>

#include "app/CaptureFolderInfo.h"
#include "app/FootageBrowserHook.h"
#include "app/RecordingQuestions.h"
#include "app/TformPTZ.h"
#include "app/TformTimeline.h"
#include "app/TformViewChild.h"
#include "app/Tlframe_IPCamViewer.h"
#include "data/camera/CameraDb.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "services/AppSettings.h"
#include "services/BusyCursor.h"
#include "services/CaptureDrives.h"
#include "services/CaptureSettings.h"
#include "services/ErrorLog.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// The translation key of a command, as the command form keeps it.
constexpr const char* kKeyProperty = "languageKey";

// Window updates stay suspended while the tiles are rebuilt, whatever happens.
class RedrawSuspended {
 public:
  // Remembers whether updates were on before turning them off, so the destructor restores that
  // earlier state and nested guards unwind correctly.
  explicit RedrawSuspended(QWidget* w) : w_(w), was_(w->updatesEnabled()) {
    w_->setUpdatesEnabled(false);
  }
  ~RedrawSuspended() {
    // The QPointer is null if the widget was destroyed first, so a dead widget is never touched.
    if (w_) w_->setUpdatesEnabled(was_);
  }
  RedrawSuspended(const RedrawSuspended&) = delete;
  RedrawSuspended& operator=(const RedrawSuspended&) = delete;

 private:
  QPointer<QWidget> w_;
  bool was_;
};

// A whole text of digits as a number; fallback for anything else.
int ToInt(const std::string& text, int fallback) {
  // All bits set is far above the accepted maximum 999999999, so it can mark a rejected text
  // without clashing with a real value. That maximum is below INT_MAX, so the cast below cannot
  // overflow.
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  const std::uint64_t value = DecimalInRange(Trim(text), 9, 0, 999999999, kNone);
  return value == kNone ? fallback : static_cast<int>(value);
}

// The number of tile slots as an int, used as the bound for every tile index and count check.
constexpr int kTilePositions = static_cast<int>(kMaxViews);

// The layouts offered under Configure View, in ascending order; MakeRoomForNewView relies on that
// order to pick the smallest layout that fits.
const int kViewCounts[] = {1, 2, 4, 6, 8, 9, 12, 16};
// Captions run parallel to kViewCounts, index for index; the grid in each caption matches what
// GridFor returns for that count.
const char* const kViewCaptions[] = {"1  (1 x 1)", "2  (2 x 1)", "4  (2 x 2)",  "6  (3 x 2)",
                                     "8  (4 x 2)", "9  (3 x 3)", "12  (4 x 3)", "16  (4 x 4)"};

}  // namespace

// Builds menus and the tile area only; the view number, settings and capture lists come later,
// from Initialize.
TformViewParent::TformViewParent(QWidget* parent) : Tlform_CXToolbar(parent) {
  setWindowTitle("lform");
  BuildWindow();
}

TformViewParent::~TformViewParent() {
  // Tiles are deleted here at once rather than left to the parent teardown, which disconnects
  // their cameras while the window still exists.
  CloseAllTiles();
}

// Creates a command with its design caption, object name and optional translation key, appends it
// to menu (after a separator when newGroup is set) and hands it to WireAction. A null menu leaves
// the action unplaced.
QAction* TformViewParent::NewViewAction(QMenu* menu, const char* name, const char* design,
                                        const char* key, bool newGroup) {
  auto* action = new QAction(QString::fromLatin1(design), this);
  action->setObjectName(QString::fromLatin1(name));
  if (key) action->setProperty(kKeyProperty, QString::fromLatin1(key));
  if (menu) {
    if (newGroup) menu->addSeparator();
    menu->addAction(action);
  }
  WireAction(action);
  return action;
}

void TformViewParent::BuildWindow() {
  // Only View, Window and Camera are offered.
  KeepOnly({actView, actViewShowToolBar, actViewRefresh, actWindow, actWindowGoTo, actWindowClose});
  // shr_Action_On_Execute disables it again after every base call, because the base step may
  // re-enable it.
  actWindowGoTo->setEnabled(false);
  BuildStatusLine();
  // Only one page is used, so its tab is hidden and the page fills the window.
  pgDefault->tabBar()->hide();

  BuildViewMenu();
  BuildCameraMenu();

  // Tool bar: Play Captured Footage and Configure View.
  tlbMainToolbar->addAction(actViewPlayCapturedFootage);
  tlbMainToolbar->addAction(actCameraConfigureView);

  BuildTileArea();
}

void TformViewParent::BuildStatusLine() {
  // The status line says where recordings go and how much room is left; it is refreshed while
  // the window is open.
  lblCaptureFolder = AddStatusPanel(0, Qt::AlignLeft | Qt::AlignVCenter);
  lblCaptureFolder->setObjectName("lblCaptureFolder");
  // The ticker is parented to the window, so it stops with it; every 10000 ms (10 s) it refreshes
  // the folder line and its free-space figure.
  auto* folderTicker = new QTimer(this);
  folderTicker->setInterval(10000);
  connect(folderTicker, &QTimer::timeout, this, [this] { ShowCaptureFolder(); });
  folderTicker->start();
}

void TformViewParent::BuildViewMenu() {
  // View: Show Tool Bar; Show PTZ Controls; Refresh; Play Captured Footage.
  actViewShowPTZControls = new QAction("@Show PTZ Controls", this);
  actViewShowPTZControls->setObjectName("actViewShowPTZControls");
  actViewShowPTZControls->setProperty(kKeyProperty, "SHOW_PTZ_CONTROLS");
  actViewShowPTZControls->setCheckable(true);
  WireAction(actViewShowPTZControls);
  // The PTZ item goes ahead of whatever precedes Refresh. For example, [Show Tool Bar, separator,
  // Refresh] becomes [Show Tool Bar, new separator, Show PTZ Controls, separator, Refresh]. When
  // Refresh is first or absent, it goes ahead of Refresh itself.
  QAction* before = nullptr;
  const auto viewItems = mnuView->actions();
  const auto refresh = std::find(viewItems.begin(), viewItems.end(), actViewRefresh);
  if (refresh != viewItems.begin() && refresh != viewItems.end()) before = *(refresh - 1);
  mnuView->insertSeparator(before ? before : actViewRefresh);
  mnuView->insertAction(before ? before : actViewRefresh, actViewShowPTZControls);
  actViewPlayCapturedFootage =
      NewViewAction(mnuView, "actViewPlayCapturedFootage", "@Play Captured Footage",
                    "CAMERA_LIST_CAPTURED_FOOTAGE", true);
  actViewPlayCapturedFootage->setIcon(CommandIcon(Glyph::FilmStrip));
  actViewTimeline =
      NewViewAction(mnuView, "actViewTimeline", "@Timeline", "TIMELINE_CAPTION", false);
  actViewShowTileStatus = NewViewAction(mnuView, "actViewShowTileStatus", "@Show Tile Status",
                                        "CAMERA_SHOW_TILE_STATUS", false);
  // Checked by default; Initialize replaces this with the stored setting.
  actViewShowTileStatus->setCheckable(true);
  actViewShowTileStatus->setChecked(true);
}

void TformViewParent::BuildCameraMenu() {
  // Camera.
  mnuCamera = new QMenu("@Camera", this);
  mnuCamera->setObjectName("mnuCamera");
  // The submenu's own action carries the object name and translation key, like a plain command.
  actCamera = mnuCamera->menuAction();
  actCamera->setObjectName("actCamera");
  actCamera->setProperty(kKeyProperty, "CAMERA");
  menuBar()->addMenu(mnuCamera);
  // Each opening of the Camera menu runs the actCamera branch of shr_Action_On_Execute, so the Go
  // To list and the enabled states are rebuilt from the tiles of that moment.
  connect(mnuCamera, &QMenu::aboutToShow, this, [this] { shr_Action_On_Execute(actCamera); });

  mnuCameraGoTo = new QMenu("@Goto Camera", this);
  mnuCameraGoTo->setObjectName("mnuCameraGoTo");
  actCameraGoTo = mnuCameraGoTo->menuAction();
  actCameraGoTo->setObjectName("actCameraGoTo");
  actCameraGoTo->setProperty(kKeyProperty, "CAMERA_GOTO");
  mnuCamera->addMenu(mnuCameraGoTo);
  actCameraShowContextMenu = NewViewAction(mnuCamera, "actCameraShowContextMenu",
                                           "@Show Context Menu", "CAMERA_SHOW_CONTEXT_MENU", true);

  BuildConfigureViewMenu();
  BuildConfigureCaptureMenu();

  actCameraTile = NewViewAction(mnuCamera, "actCameraTile", "@Tile", "~TILE", true);
  // Next and Prior have no translation key; ApplyLanguage sets their texts itself, adding the
  // shortcut hint.
  actCameraNext = NewViewAction(mnuCamera, "actCameraNext", "@Next (Ctrl + Tab)", nullptr, true);
  actCameraPrior =
      NewViewAction(mnuCamera, "actCameraPrior", "@Prior (Shift + Ctrl + Tab)", nullptr, false);
}

// Camera > Configure View: the layouts and Show Other.
void TformViewParent::BuildConfigureViewMenu() {
  mnuCameraConfigureView = new QMenu("@Configure View", this);
  mnuCameraConfigureView->setObjectName("mnuCameraConfigureView");
  actCameraConfigureView = mnuCameraConfigureView->menuAction();
  actCameraConfigureView->setObjectName("actCameraConfigureView");
  actCameraConfigureView->setProperty(kKeyProperty, "CAMERA_CONFIGURE_VIEW");
  actCameraConfigureView->setIcon(CommandIcon(Glyph::CameraGrid));
  mnuCamera->addSeparator();
  mnuCamera->addMenu(mnuCameraConfigureView);
  actCameraShowAllAvailable =
      NewViewAction(mnuCameraConfigureView, "actCameraShowAllAvailable", "@Show All Available",
                    "CAMERA_SHOW_ALL_AVAILABLE", false);
  // The data -1 tells ShowViews to show every view found.
  actCameraShowAllAvailable->setData(-1);
  mnuCameraConfigureView->addSeparator();
  // Each layout action carries its tile count as data, and shr_Action_On_Execute passes that count
  // to ShowViews.
  for (std::size_t i = 0; i < std::size(kViewCounts); ++i) {
    const QString name = QString("actCameraView%1").arg(kViewCounts[i]);
    auto* action = new QAction(QString::fromLatin1(kViewCaptions[i]), this);
    action->setObjectName(name);
    action->setData(kViewCounts[i]);
    mnuCameraConfigureView->addAction(action);
    WireAction(action);
    action->setCheckable(true);
    actCameraViews.push_back(action);
  }
  // The layout shown is the one checked.
  connect(mnuCameraConfigureView, &QMenu::aboutToShow, this, [this] {
    // A count shown through Show Other that is not in the list, such as 3, leaves no layout
    // checked.
    for (QAction* layout : actCameraViews)
      layout->setChecked(layout->data().toInt() == static_cast<int>(Tiles().size()));
  });
  // Show Other: an edit box inside the menu.
  mnuCameraConfigureView->addSeparator();
  auto* showOther = new QWidgetAction(this);
  showOther->setObjectName("actCameraShowOther");
  showOther->setProperty(kKeyProperty, "CAMERA_SHOW");
  auto* holder = new QWidget(this);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(24, 2, 8, 2);
  auto* caption = new QLabel("@Show Other", holder);
  caption->setObjectName("lblCameraShowOther");
  edtCameraShowOther = new QLineEdit(holder);
  edtCameraShowOther->setObjectName("edtCameraShowOther");
  // Two digits allow at most 99; mnuCameraShowOtherChange then accepts only 0 to kTilePositions.
  edtCameraShowOther->setMaxLength(2);
  edtCameraShowOther->setFixedWidth(50);
  row->addWidget(caption);
  row->addWidget(edtCameraShowOther);
  showOther->setDefaultWidget(holder);
  mnuCameraConfigureView->addAction(showOther);
  actCameraShowOther = showOther;
  connect(edtCameraShowOther, &QLineEdit::returnPressed, this,
          &TformViewParent::mnuCameraShowOtherChange);
}

// Camera > Configure Capture: drive, file size, duration, frame rate, codec, continuous
// capture.
void TformViewParent::BuildConfigureCaptureMenu() {
  mnuCameraConfigureCapture = new QMenu("@Configure Capture", this);
  mnuCameraConfigureCapture->setObjectName("mnuCameraConfigureCapture");
  actCameraConfigureCapture = mnuCameraConfigureCapture->menuAction();
  actCameraConfigureCapture->setObjectName("actCameraConfigureCapture");
  actCameraConfigureCapture->setProperty(kKeyProperty, "CAMERA_CONFIGURE_CAPTURE");
  actCameraConfigureCapture->setIcon(CommandIcon(Glyph::Gear));
  mnuCamera->addSeparator();
  mnuCamera->addMenu(mnuCameraConfigureCapture);
  // Makes one capture submenu and returns it, writing its menu action through the reference. The
  // menu name swaps the first three characters of name for "mnu", so "actCameraCodec" becomes
  // "mnuCameraCodec".
  const auto submenu = [this](const char* name, const char* design, const char* key,
                              QAction*& action, bool newGroup) {
    auto* menu = new QMenu(QString::fromLatin1(design), this);
    // mid(3) drops the leading "act" of name.
    menu->setObjectName(QString("mnu") + QString::fromLatin1(name).mid(3));
    action = menu->menuAction();
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty(kKeyProperty, QString::fromLatin1(key));
    if (newGroup) mnuCameraConfigureCapture->addSeparator();
    mnuCameraConfigureCapture->addMenu(menu);
    return menu;
  };
  mnuCameraCaptureDriveSpec =
      submenu("actCameraCaptureDriveSpec", "@Capture Drive Specification",
              "CAMERA_CAPTURE_DRIVE_SPECIFICATION", actCameraCaptureDriveSpec, false);
  mnuCameraMaxFileSize = submenu("actCameraMaxFileSize", "@Maximum File Size (in Mega Bytes)",
                                 "CAMERA_MAX_FILE_SIZE", actCameraMaxFileSize, true);
  mnuCameraMaxDuration = submenu("actCameraMaxDuration", "@Maximum Duration (in minutes)",
                                 "CAMERA_MAX_DURATION", actCameraMaxDuration, true);
  mnuCameraFramesPerSecond = submenu("actCameraFramesPerSecond", "@Maximum Frame(s) per Second(s)",
                                     "CAMERA_FRAMES_PER_SECOND", actCameraFramesPerSecond, true);
  mnuCameraCodec = submenu("actCameraCodec", "@Codec", "CAMERA_CODEC", actCameraCodec, true);
  actCameraContinuousCapture =
      NewViewAction(mnuCameraConfigureCapture, "actCameraContinuousCapture", "@Continuous Capture",
                    "CAMERA_CONTINUOUS_CAPTURE", true);
  // Checked means continuous capture; Initialize sets it from the one-cycle setting, with the
  // meaning inverted.
  actCameraContinuousCapture->setCheckable(true);
  actCameraContinuousCapture->setChecked(true);
}

void TformViewParent::BuildTileArea() {
  // The tiles' place: a silver area without scroll bars on the hidden-tab page.
  sbxViewParent = new QWidget(tsDefault);
  sbxViewParent->setObjectName("sbxViewParent");
  sbxViewParent->setAutoFillBackground(true);
  QPalette silver = sbxViewParent->palette();
  silver.setColor(QPalette::Window, QColor(192, 192, 192));
  sbxViewParent->setPalette(silver);
  auto* page = new QVBoxLayout(tsDefault);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(sbxViewParent);
  // The filter rearranges the tiles on each resize of this area when auto-arrange is on.
  sbxViewParent->installEventFilter(this);
}

// numberText identifies the viewer. For example, "3" gives the form key "3", the object name and
// settings section "formViewParent3" and the PTZ name "PTZ3". A text that is not all digits falls
// back to viewer 1 for the name, while the key and param keep the text.
void TformViewParent::Initialize(const std::string& numberText) {
  SetFormKey(Q(numberText));
  // No tile is active yet; SelectTile starts from slot 0 when this is -1.
  activeIndex_ = -1;
  const int number = ToInt(numberText, 1);
  viewNumber_ = number;
  setObjectName(QString("formViewParent%1").arg(number));
  SetMinMaxPercent(60, 60, 0, 0);
  KeepPosition();
  ptzName_ = QString("PTZ%1").arg(number);
  // FindFormByParam looks up an open viewer by this "VIEW #" parameter, so ShowForm_ViewParent can
  // reuse it instead of opening a second one.
  AddParam("VIEW #", numberText, ";");

  const std::string section = SettingsSection();
  autoArrange_ = ReadSetting(section, setting::kViewerAutoArrange) == "1";
  saveFormBounds_ = ReadSetting(section, setting::kViewerSaveFormBounds) == "1";
  // The setting stores the reverse of the menu: "0" means not one cycle, that is, continuous. The
  // write at the Continuous Capture branch keeps the same inversion.
  actCameraContinuousCapture->setChecked(ReadSetting(setting::kCapOneCycle) == "0");
  // Any stored value other than "0" shows the status strips.
  actViewShowTileStatus->setChecked(ReadSetting(section, setting::kViewerShowTileStatus) != "0");

  // Needs the menus from the constructor; it is safe to run again because it clears the menus and
  // deletes the old lists first.
  BuildCaptureLists();

  if (saveFormBounds_) {
    QRect bounds;
    int state = 0;
    // The saved bounds replace the placement; otherwise the window is placed on the work area.
    LoadSavedBounds(bounds, state);
    move(bounds.topLeft());
    resize(bounds.size());
    SetSaveBounds(true);
  } else {
    PlaceOnWorkArea(this);
  }
}

std::string TformViewParent::SettingsSection() const {
  // The object name, set in Initialize, doubles as the settings section; MakeRoomForNewView builds
  // the same "formViewParent" plus number text.
  return S(objectName());
}

// Builds an exclusive, checkable list with one entry per text. When a caption key exists for an
// index, the entry shows the translated caption and keeps the raw text as data, so StoredText
// writes the raw text and never the translation. Choosing an entry writes it to settingKey.
QActionGroup* TformViewParent::NewCaptureList(QMenu* menu, const char* name,
                                              const std::vector<std::string>& entries,
                                              const SettingKey& settingKey,
                                              const std::vector<const char*>& captionKeys) {
  // The entries are children of the group, so deleting the group in BuildCaptureLists deletes them
  // too.
  auto* list = new QActionGroup(this);
  list->setObjectName(QString::fromLatin1(name));
  list->setExclusive(true);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* action = new QAction(Q(entries[i]), list);
    action->setCheckable(true);
    if (i < captionKeys.size()) {
      // Shown in the user's language (the standard language step retranslates it), stored as
      // the entry.
      action->setData(Q(entries[i]));
      action->setProperty(kKeyProperty, QString::fromLatin1(captionKeys[i]));
      action->setText(TranslateQ(captionKeys[i]));
    }
    menu->addAction(action);
  }
  // The group's checked action is already the new one when triggered fires, so CaptureListChosen
  // reads the choice just made.
  connect(list, &QActionGroup::triggered, this,
          [this, list, settingKey](QAction*) { CaptureListChosen(list, settingKey); });
  return list;
}

void TformViewParent::BuildCaptureLists() {
  for (QMenu* menu : {mnuCameraCaptureDriveSpec, mnuCameraMaxFileSize, mnuCameraMaxDuration,
                      mnuCameraFramesPerSecond, mnuCameraCodec})
    menu->clear();
  // Deleting a group also deletes its entry actions, which the menu clear above has already
  // removed from the menus.
  for (QActionGroup* list :
       {mnuCameraListCaptureDriveSpec, mnuCameraListMaxFileSize, mnuCameraListMaxDuration,
        mnuCameraListFramesPerSecond, mnuCameraListCodec})
    delete list;

  std::vector<std::string> drives;
  for (const auto& drive : CaptureDrives()) drives.push_back(drive.id);
  // "C" is always offered, placed first when the drive list lacks it.
  if (std::find(drives.begin(), drives.end(), "C") == drives.end())
    drives.insert(drives.begin(), "C");
  mnuCameraListCaptureDriveSpec =
      NewCaptureList(mnuCameraCaptureDriveSpec, "mnuCameraListCaptureDriveSpec", drives,
                     setting::kCaptureDriveSpec);
  // A drive's mount point does not say which folder the files go to: the entry below does.
  mnuCameraCaptureDriveSpec->addSeparator();
  // A disabled line under the drives showing the capture folder; ShowCaptureFolder keeps its text
  // current.
  actCameraCaptureFolder = mnuCameraCaptureDriveSpec->addAction(QString());
  actCameraCaptureFolder->setObjectName("actCameraCaptureFolder");
  actCameraCaptureFolder->setEnabled(false);
  // Connected after NewCaptureList's own handler, and Qt calls slots in connection order, so the
  // new drive is written before the folder line is read again.
  connect(mnuCameraListCaptureDriveSpec, &QActionGroup::triggered, this,
          [this] { ShowCaptureFolder(); });
  mnuCameraListMaxFileSize = NewCaptureList(mnuCameraMaxFileSize, "mnuCameraListMaxFileSize",
                                            MaxFileSizeChoices(), setting::kMaxFileSize);
  mnuCameraListMaxDuration = NewCaptureList(mnuCameraMaxDuration, "mnuCameraListMaxDuration",
                                            MaxDurationChoices(), setting::kMaxDuration);
  mnuCameraListFramesPerSecond =
      NewCaptureList(mnuCameraFramesPerSecond, "mnuCameraListFramesPerSecond",
                     FramesPerSecondChoices(), setting::kFramesPerSecond);

  // MP42 re-encodes the shown picture (with the date/time stamp when it is on); copy keeps the
  // camera's own frames, into which no stamp can be drawn. The texts say so.
  mnuCameraListCodec = NewCaptureList(mnuCameraCodec, "mnuCameraListCodec", CodecChoices(),
                                      setting::kCodec, {"CAMERA_CODEC_MP42", "CAMERA_CODEC_COPY"});

  // The stored drive: "C" or a mount point; one that is no capture drive now shows "C".
  const CaptureSettingsTexts stored = ReadCaptureSettingsTexts();
  SelectStored(mnuCameraListCaptureDriveSpec,
               CaptureDriveFor(stored.captureDrive, CaptureDrives()));
  // Only the first six characters of the stored text are compared with the entries.
  SelectStored(mnuCameraListFramesPerSecond, stored.framesPerSecond.substr(0, 6));
  SelectStored(mnuCameraListMaxFileSize, stored.maxFileSize);
  // Only the first two characters of the stored duration are compared.
  SelectStored(mnuCameraListMaxDuration, stored.maxDuration.substr(0, 2));
  // As the capture reads it: any case, blanks around.
  SelectStored(mnuCameraListCodec, CodecChoiceFor(stored.codec));
}

namespace {
// What a capture list entry stores: its data when it has any, else its text.
std::string StoredText(const QAction* entry) {
  // Data is set only on captioned entries (the codecs), so others store their visible text.
  return S(entry->data().isValid() ? entry->data().toString() : entry->text());
}
}  // namespace

void TformViewParent::ShowCaptureFolder() {
  const QString line = CaptureFolderLine();
  // The menu line exists only once BuildCaptureLists has run, which the ticker or ApplyLanguage
  // may precede.
  if (actCameraCaptureFolder) actCameraCaptureFolder->setText(line);
  if (lblCaptureFolder) lblCaptureFolder->setText(" " + line);
}

// Checks the first entry whose stored text equals stored. When nothing matches, the first entry is
// checked, so a list with entries always has a choice; an empty list is left alone.
void TformViewParent::SelectStored(QActionGroup* list, const std::string& stored) {
  const auto entries = list->actions();
  if (entries.isEmpty()) return;
  for (QAction* entry : entries) {
    if (StoredText(entry) == stored) {
      entry->setChecked(true);
      return;
    }
  }
  entries.first()->setChecked(true);
}

void TformViewParent::CaptureListChosen(QActionGroup* list, const SettingKey& settingKey) {
  if (QAction* chosen = list->checkedAction()) WriteSetting(settingKey, StoredText(chosen));
}

// tiles_ holds guarded pointers by slot, and a deleted tile's slot reads as null and is skipped.
// Positions in this vector therefore close up gaps: with tiles in slots 0 and 2 only, the tile in
// slot 2 is at position 1.
std::vector<TformViewChild*> TformViewParent::Tiles() const {
  std::vector<TformViewChild*> tiles;
  for (const auto& tile : tiles_)
    if (tile) tiles.push_back(tile.data());
  return tiles;
}

TformViewChild* TformViewParent::FindTile(int tileIndex) const {
  if (tileIndex < 0 || tileIndex >= kTilePositions) return nullptr;
  // Reads by slot, unlike Tiles(); an empty slot gives null.
  return tiles_[static_cast<std::size_t>(tileIndex)].data();
}

TformViewChild* TformViewParent::SelectedTile() const {
  for (TformViewChild* tile : Tiles())
    if (tile->Selected()) return tile;
  return nullptr;
}

// Gives columns x rows for a tile count, such as 7 in a 4 x 2 grid with one cell empty. Zero,
// negative and over-limit counts give 0 x 0, for which TileCells returns no cells.
QSize TformViewParent::GridFor(int tiles) {
  if (tiles == 1) return {1, 1};
  if (tiles == 2) return {2, 1};
  if (tiles >= 3 && tiles <= 4) return {2, 2};
  if (tiles >= 5 && tiles <= 6) return {3, 2};
  if (tiles >= 7 && tiles <= 8) return {4, 2};
  if (tiles == 9) return {3, 3};
  if (tiles >= 10 && tiles <= 12) return {4, 3};
  if (tiles >= 13 && tiles <= kTilePositions) return {4, 4};
  return {0, 0};
}

// Splits the area into equal cells, with the last column and row taking what remains. For 3 tiles
// in 1001 x 600: the grid is 2 x 2, w = 501, h = 300 and the last width is 500, giving cells
// (0,0,501,300), (501,0,500,300) and (0,300,501,300).
std::vector<QRect> TformViewParent::TileCells(int tiles, int width, int height) {
  std::vector<QRect> cells;
  const QSize grid = GridFor(tiles);
  const int columns = grid.width();
  const int rows = grid.height();
  if (columns == 0 || rows == 0) return cells;
  const int w = (width + 1) / columns;
  const int h = (height + 1) / rows;
  const int lastWidth = width - w * (columns - 1);
  const int lastHeight = height - h * (rows - 1);
  for (int k = 0; k < tiles; ++k) {
    const int column = k % columns;
    const int row = k / columns;
    cells.emplace_back(column * w, row * h, column == columns - 1 ? lastWidth : w,
                       row == rows - 1 ? lastHeight : h);
  }
  return cells;
}

// The k-th live tile, in slot order with gaps closed, gets the k-th cell.
void TformViewParent::Arrange() {
  const auto tiles = Tiles();
  const auto cells =
      TileCells(static_cast<int>(tiles.size()), sbxViewParent->width(), sbxViewParent->height());
  for (std::size_t k = 0; k < cells.size(); ++k)
    MoveTile(static_cast<int>(k), cells[k].x(), cells[k].y(), cells[k].width(), cells[k].height());
}

void TformViewParent::MoveTile(int position, int left, int top, int width, int height) {
  const auto tiles = Tiles();
  // A position past the live tiles is ignored.
  if (position < 0 || position >= static_cast<int>(tiles.size())) return;
  TformViewChild* tile = tiles[static_cast<std::size_t>(position)];
  tile->setGeometry(left, top, width, height);
  tile->update();
}

// Steps cyclically through the slots from the active one, wrapping from the last slot to 0 forward
// and from 0 (or -1) to the last backward, and activates the first occupied slot. Tiles() and
// FindTile read the same slots, so when a tile exists one is always found within kTilePositions
// steps.
void TformViewParent::SelectTile(bool forward) {
  if (Tiles().empty()) return;
  constexpr int last = kTilePositions - 1;
  for (int i = 0; i < kTilePositions; ++i) {
    if (forward)
      activeIndex_ = activeIndex_ >= last || activeIndex_ < 0 ? 0 : activeIndex_ + 1;
    else
      activeIndex_ = activeIndex_ <= 0 || activeIndex_ > last ? last : activeIndex_ - 1;
    if (TformViewChild* tile = FindTile(activeIndex_)) {
      tile->ActivateTile();
      return;
    }
  }
}

bool TformViewParent::IsFormNameUsed(const QString& name) {
  return FindFormByName(name) != nullptr;
}

// Records the slot the tile reported and passes the button face colour to every tile's Deselect.
void TformViewParent::WMFormViewChildActivated(int, int tileIndex) {
  activeIndex_ = tileIndex;
  for (TformViewChild* tile : Tiles()) tile->Deselect(TileButtonFaceColor());
}

// Enables the palette's commands for the selected tile's available commands.
void TformViewParent::SyncPalette(TformPTZ* palette) {
  for (TformViewChild* tile : Tiles())
    if (tile->Selected()) palette->EnableCommands(tile->AvailableCommands());
}

void TformViewParent::WMDeleteViewChild(int selectNext, int tileIndex) {
  if (TformViewChild* tile = FindTile(tileIndex)) {
    // close() may already delete the tile; the guard then reads null and the delete below does
    // nothing, so the tile is never deleted twice.
    QPointer<TformViewChild> guard(tile);
    tile->close();
    // Gone now, not later: a rebuild creates a tile of the same name at once. Its frame
    // disconnects on the way (the reader is given at most three seconds).
    delete guard.data();
    // selectNext 1 moves activation on to the next occupied slot.
    if (selectNext == 1) SelectTile(true);
  }
  // While closingTiles_ is set, a bulk close arranges once at the end instead of after each tile.
  if (autoArrange_ && !closingTiles_) Arrange();
}

void TformViewParent::CloseAllTiles() {
  closingTiles_ = true;
  // Closes from the highest slot down, with the per-tile arranging suppressed.
  for (int i = kTilePositions - 1; i >= 0; --i) WMDeleteViewChild(0, i);
  closingTiles_ = false;
}

// count -1 shows every view found, 0 closes all tiles and 1 to kTilePositions sets the tile count;
// anything else is ignored. A database error is shown as a message and leaves the tiles unchanged.
void TformViewParent::ShowViews(int count) {
  if (count < -1 || count > kTilePositions) return;
  try {
    TCameraViewList list;
    int found = 0;
    {
      BusyCursor busy;
      std::string error;
      // The busy cursor covers only the database call; its scope ends before any question is
      // asked.
      if (!Exec_CA_VIEW_Sel_Views(viewNumber_, list, found, error)) throw std::runtime_error(error);
    }
    if (count == -1) count = found;
    // Only the first shown tiles get a view. For example, with 5 views found, count 4 fills 4
    // tiles, while count 6 fills 5 and leaves the sixth tile empty and unconnected.
    const int shown = std::min(found, count);

    // A tile whose view stays in the viewer stays itself, with its connection and capture, and
    // only moves to the view's new place. The others go; recordings among them only when the
    // user agrees.
    std::array<TformViewChild*, kMaxViews> kept{};
    std::vector<TformViewChild*> leaving;
    for (TformViewChild* tile : Tiles()) {
      int place = -1;
      if (tile->HasViewRecord()) {
        const std::string url = TformViewChild::CameraURL(tile->ViewRecord());
        // A tile takes the first free position whose view has the same ViewGUID and camera URL, so
        // two tiles with the same view take two positions rather than one.
        for (int i = 0; i < shown && place < 0; ++i) {
          const TCameraViewRec& record = list[static_cast<std::size_t>(i)];
          if (!kept[static_cast<std::size_t>(i)] &&
              record.ViewGUID == tile->ViewRecord().ViewGUID &&
              TformViewChild::CameraURL(record) == url)
            place = i;
        }
      }
      if (place >= 0)
        kept[static_cast<std::size_t>(place)] = tile;
      else
        leaving.push_back(tile);
    }
    std::vector<std::string> recording;
    for (TformViewChild* tile : leaving)
      if (tile->frameIPCamViewer->IsCapturing()) recording.push_back(S(tile->GetTitle().trimmed()));
    // Declining returns before anything has changed, so every tile stays as it was.
    if (!recording.empty() && DisplayPrompt(StopRecordingsQuestion(recording)) != mrOK) return;

    BusyCursor busy;
    RedrawSuspended suspended(this);
    closingTiles_ = true;
    // leaving is in slot order, so tiles are closed from the highest slot down, as in
    // CloseAllTiles.
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
      WMDeleteViewChild(0, (*it)->TileIndex());
    closingTiles_ = false;
    // Every slot is emptied; the kept tiles are still alive and are put back at their new
    // positions below.
    for (auto& place : tiles_) place = nullptr;
    // Since shown is 0 here, no tile was kept and all were closed above; the count is not stored
    // in this case.
    if (count < 1) return;
    for (int i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (kept[at]) {
        kept[at]->SetTileIndex(i);
        tiles_[at] = kept[at];
      } else {
        // Each new tile gets the current tile-status choice at once.
        tiles_[at] = TformViewChild::CreateViewChild(viewNumber_, i, sbxViewParent, this);
        tiles_[at]->ShowStatusStrip(actViewShowTileStatus->isChecked());
      }
    }
    // Stored so that LoadViewCount and Refresh restore this layout.
    WriteSetting(SettingsSection(), setting::kViewerViewCount, std::to_string(count));
    Arrange();
    // Reset so SelectTile(true) starts at slot 0 and activates the first occupied slot.
    activeIndex_ = -1;
    SelectTile(true);
    for (int i = 0; i < shown; ++i) {
      const auto at = static_cast<std::size_t>(i);
      TformViewChild* tile = tiles_[at];
      if (!tile) continue;
      tile->SetViewRecord(list[at]);
      // A kept tile is connected again only when it lost its camera and records nothing; a
      // reconnect would end its capture.
      if (!kept[at] ||
          (!tile->frameIPCamViewer->IsConnected() && !tile->frameIPCamViewer->IsCapturing()))
        tile->ConnectCamera();
    }
  } catch (const std::exception& e) {
    DisplayMsg(e.what(), true);
  }
}

void TformViewParent::LoadViewCount() {
  // A missing or non-numeric stored count reads as 0, which closes every tile.
  ShowViews(ToInt(ReadSetting(SettingsSection(), setting::kViewerViewCount), 0));
}

void TformViewParent::mnuCameraShowOtherChange() {
  // Non-digit text gives -1 and is rejected by the range check; the box is cleared either way.
  const int value = ToInt(S(edtCameraShowOther->text()), -1);
  edtCameraShowOther->clear();
  if (value >= 0 && value <= kTilePositions) {
    // The Camera menu is closed before the rebuild, because the edit box sits inside its submenu.
    mnuCamera->close();
    ShowViews(value);
  }
}

// Lists visible tiles sorted by title, with the stable sort keeping slot order among equal titles.
// It then enables the tile commands when at least one tile is listed, and Next and Prior only when
// at least two are.
void TformViewParent::RebuildGoTo() {
  std::vector<std::pair<QString, TformViewChild*>> entries;
  for (TformViewChild* tile : Tiles())
    if (tile->isVisible()) entries.emplace_back(tile->GetTitle(), tile);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  mnuCameraGoTo->clear();
  for (const auto& [title, tile] : entries) {
    mnuCameraGoTo->addSeparator();
    auto* entry = mnuCameraGoTo->addAction(title);
    // The tile's address is only a key: GoToWindowClick compares it with live tiles and never
    // dereferences it, so a tile deleted since the menu opened is simply not found.
    entry->setData(QVariant::fromValue(reinterpret_cast<quintptr>(tile)));
    connect(entry, &QAction::triggered, this, [this, entry] { GoToWindowClick(entry); });
  }
  const int n = static_cast<int>(entries.size());
  mnuCameraGoTo->setEnabled(n > 0);
  actCameraTile->setEnabled(n > 0);
  actCameraShowContextMenu->setEnabled(n > 0);
  actCameraNext->setEnabled(n >= 2);
  actCameraPrior->setEnabled(n >= 2);
}

void TformViewParent::GoToWindowClick(QAction* sender) {
  if (!sender) return;
  const auto target = sender->data().value<quintptr>();
  for (TformViewChild* tile : Tiles()) {
    if (reinterpret_cast<quintptr>(tile) == target) {
      tile->ActivateTile();
      return;
    }
  }
  // Entries that match no live tile go to the base handler.
  Tlform_CXToolbar::GoToWindowClick(sender);
}

void TformViewParent::shr_Action_On_Execute(QAction* sender) {
  // Disabled commands are ignored, because menu openings also arrive here, whatever the action's
  // state.
  if (!sender || !sender->isEnabled()) return;
  Tlform_CXToolbar::shr_Action_On_Execute(sender);
  // The Window menu offers no Go To here.
  actWindowGoTo->setEnabled(false);
  mnuWindowGoto->setEnabled(false);
  if (sender == actView) {
    // The check mark follows whether a form named after this viewer's PTZ name exists.
    actViewShowPTZControls->setChecked(IsFormNameUsed(ptzName_));
  } else if (sender == actViewShowPTZControls) {
    // Acts as a toggle: an open PTZ palette is closed; otherwise one is shown and given the
    // selected tile's commands.
    if (auto* palette = findChild<TformPTZ*>(ptzName_))
      palette->close();
    else if (auto* shown = ShowForm_PTZ(this, ptzName_))
      SyncPalette(shown);
    actViewShowPTZControls->setChecked(IsFormNameUsed(ptzName_));
  } else if (sender == actViewRefresh) {
    LoadViewCount();
  } else if (sender == actViewPlayCapturedFootage) {
    OpenFootageBrowser(this);
  } else if (sender == actViewTimeline) {
    ShowForm_Timeline();
  } else if (sender == actViewShowTileStatus) {
    WriteSetting(SettingsSection(), setting::kViewerShowTileStatus,
                 actViewShowTileStatus->isChecked() ? "1" : "0");
    for (TformViewChild* tile : Tiles()) tile->ShowStatusStrip(actViewShowTileStatus->isChecked());
  } else if (sender == actCamera) {
    RebuildGoTo();
  } else if (sender == actCameraShowContextMenu) {
    if (TformViewChild* tile = SelectedTile())
      tile->ShowContextMenu(tile->mapToGlobal(tile->rect().center()));
  } else if (sender == actCameraTile) {
    Arrange();
  } else if (sender == actCameraNext) {
    SelectTile(true);
  } else if (sender == actCameraPrior) {
    SelectTile(false);
  } else if (sender == actCameraContinuousCapture) {
    // Written inverted: checked stores "0" for one cycle, matching the read in Initialize.
    WriteSetting(setting::kCapOneCycle, actCameraContinuousCapture->isChecked() ? "0" : "1");
  } else if (sender == actCameraShowAllAvailable ||
             std::find(actCameraViews.begin(), actCameraViews.end(), sender) !=
                 actCameraViews.end()) {
    // The data is a tile count, or -1 from Show All Available for every view.
    ShowViews(sender->data().toInt());
  }
}

void TformViewParent::ApplyLanguage() {
  Tlform_CXToolbar::ApplyLanguage();
  // For example, viewer 3 gets the title text for "CAMERA_VIEWER" followed by " #3".
  setWindowTitle(TranslateQ("CAMERA_VIEWER") + " #" + QString::number(viewNumber_));
  actCameraNext->setText(TranslateQ("~NEXT") + " (Ctrl +  Tab)");
  actCameraPrior->setText(TranslateQ("~PRIOR") + " (Shift + Ctrl +  Tab)");
  // Each submenu's title is copied from its menu action's text after the base step has run.
  for (QMenu* menu : {mnuCamera, mnuCameraGoTo, mnuCameraConfigureView, mnuCameraConfigureCapture,
                      mnuCameraCaptureDriveSpec, mnuCameraMaxFileSize, mnuCameraMaxDuration,
                      mnuCameraFramesPerSecond, mnuCameraCodec})
    menu->setTitle(menu->menuAction()->text());
  if (auto* caption = findChild<QLabel*>("lblCameraShowOther"))
    caption->setText(TranslateQ("CAMERA_SHOW"));
  actViewPlayCapturedFootage->setEnabled(FootageBrowserAvailable());
  ShowCaptureFolder();
}

bool TformViewParent::FormKeyDown(QKeyEvent* key) {
  // The base handler goes first; keys it consumes do nothing more here.
  if (Tlform_CXToolbar::FormKeyDown(key)) return true;
  const bool ctrl = key->modifiers() & Qt::ControlModifier;
  const bool shift = key->modifiers() & Qt::ShiftModifier;
  // F11 toggles full screen only with no modifier held and not on key repeat, so holding it does
  // not flicker between modes.
  if (key->key() == Qt::Key_F11 && !key->isAutoRepeat() &&
      (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                           Qt::MetaModifier)) == Qt::NoModifier) {
    ToggleFullScreen();
    return true;
  }
  if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
    if (ctrl && !shift && key->key() == Qt::Key_Tab) SelectTile(true);
    // Shift+Tab may arrive as Backtab, so Ctrl with either Shift or Backtab selects the prior
    // tile.
    if (ctrl && (shift || key->key() == Qt::Key_Backtab)) SelectTile(false);
    // Tab never moves the focus in this window.
    return true;
  }
  return false;
}

bool TformViewParent::eventFilter(QObject* watched, QEvent* event) {
  // Rearranges only on resizes of the tile area, and only when auto-arrange is on; the event then
  // goes on to the base filter.
  if (watched == sbxViewParent && event->type() == QEvent::Resize && autoArrange_) Arrange();
  return Tlform_CXToolbar::eventFilter(watched, event);
}

void TformViewParent::ToggleFullScreen() {
  if (isFullScreen()) {
    if (maximizedBeforeFullScreen_)
      showMaximized();
    else
      showNormal();
  } else {
    // Remembered so that leaving full screen returns to maximized or normal as before.
    maximizedBeforeFullScreen_ = isMaximized();
    showFullScreen();
  }
}

bool TformViewParent::FormCloseQuery() {
  // No question is asked when the whole program is quitting.
  if (LeavingProgram()) return true;
  std::vector<std::string> recording;
  for (TformViewChild* tile : Tiles())
    if (tile->frameIPCamViewer->IsCapturing()) recording.push_back(S(tile->GetTitle().trimmed()));
  // With no tile recording, closing goes ahead at once; otherwise the question lists the titles of
  // the recording tiles.
  return recording.empty() || DisplayPrompt(CloseRecordingsQuestion(recording)) == mrOK;
}

void TformViewParent::FormDestroy() {
  // The bounds to keep are those of the window, not of the screen.
  if (isFullScreen()) ToggleFullScreen();
  {
    // Updates are suspended only while the tiles close, and are restored before the base teardown
    // runs.
    RedrawSuspended suspended(this);
    CloseAllTiles();
  }
  Tlform_CXToolbar::FormDestroy();
}

// One viewer per number: an open one is activated and returned. Otherwise a new top-level viewer
// is initialized, shown, filled from its stored count, and given a PTZ palette unless that setting
// is "0". On an exception it is closed and deleted, and null is returned.
TformViewParent* ShowForm_ViewParent(Tlform* notify, int viewNumber) {
  const std::string number = std::to_string(viewNumber);
  if (Tlform* open = FindFormByParam("TformViewParent", "VIEW #", number, true, ";")) {
    ActivateWindow(open);
    return qobject_cast<TformViewParent*>(open);
  }
  // Guarded, because close() in the error path may already delete the window.
  QPointer<TformViewParent> viewer = new TformViewParent(nullptr);
  try {
    viewer->Initialize(number);
    viewer->SetNotifyHandle(notify);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    viewer->LoadViewCount();
    if (ReadSetting(S(viewer->PTZName()), setting::kShowFormPTZ) != "0")
      if (auto* shown = ShowForm_PTZ(viewer, viewer->PTZName())) viewer->SyncPalette(shown);
    return viewer;
  } catch (const std::exception& e) {
    DisplayMsg(std::string("ShowForm_ViewParent exception: ") + e.what(), true);
    if (viewer) {
      viewer->close();
      delete viewer.data();
    }
    return nullptr;
  }
}

// Acts only when the stored count is exactly one below the views now found and the views still
// fit. It then picks the smallest layout that holds them all. For example, stored 4 and found 5
// gives 6. An open viewer is reshown with that count; otherwise the count is stored for its next
// opening.
void MakeRoomForNewView(int viewNumber) {
  try {
    TCameraViewList list;
    int found = 0;
    std::string error;
    if (!Exec_CA_VIEW_Sel_Views(viewNumber, list, found, error)) throw std::runtime_error(error);
    const std::string number = std::to_string(viewNumber);
    // Matches SettingsSection of the viewer with this number, whose object name Initialize sets
    // the same way.
    const std::string section = "formViewParent" + number;
    const int stored = ToInt(ReadSetting(section, setting::kViewerViewCount), 0);
    // A stored count already at or above found, or more than one short, is left as the user set
    // it.
    if (stored >= found || stored < found - 1 || found > kTilePositions) return;
    int count = kTilePositions;
    for (int c : kViewCounts)
      if (c >= found) {
        count = c;
        break;
      }
    if (auto* open = qobject_cast<TformViewParent*>(
            FindFormByParam("TformViewParent", "VIEW #", number, true, ";")))
      open->ShowViews(count);
    else
      WriteSetting(section, setting::kViewerViewCount, std::to_string(count));
  } catch (const std::exception& e) {
    // The view is stored; only the layout stays as it was.
    WriteErrorLog(std::string("MakeRoomForNewView exception: ") + e.what());
  }
}

}  // namespace vistrelon
