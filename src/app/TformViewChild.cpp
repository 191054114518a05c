/*
 * Builds and runs one camera tile of a multi-tile viewer: a title bar (connection light, numbered
 * title, maximise and close buttons), the camera picture frame, and a status strip redrawn every
 * second with picture size, frame rate, bit rate and recording time. SetViewRecord and
 * ConnectCamera take a view's record, build its URL and connect, choosing between the main stream
 * and a smaller second stream by how large the tile is drawn. A 200 ms tick learns the second
 * stream's size and, when a capture or snapshot was asked for on the second stream, switches to
 * the main stream and acts once its first picture arrives. Every context-menu action goes through
 * one handler, and palette commands reach only the selected tile: through the device's ONVIF PTZ
 * service when the view has an ONVIF address, otherwise as HTTP requests built from the camera
 * model. Selection, dragging by the title and double-click maximising all come through one event
 * filter that is installed on the tile's parts.
 */
#include "app/TformViewChild.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "app/CaptureFolderInfo.h"
#include "app/ConnectionLight.h"
#include "app/FootageBrowserHook.h"
#include "app/OnvifMoveWatch.h"
#include "app/RecordingQuestions.h"
#include "app/TformTimeline.h"
#include "app/TformViewParent.h"
#include "app/TileCapture.h"
#include "app/TilePresets.h"
#include "app/Tlframe_IPCamViewer.h"
#include "data/camera/SecondStreamUrl.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "net/HttpFunctions.h"
#include "net/OnvifPtz.h"
#include "services/AppPaths.h"
#include "services/AppSettings.h"
#include "services/Language.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Object name of a tile, from the three-digit number view × 100 + tile. View 2, tile 5 gives 205
// and "cap205"; view 0, tile 7 gives "cap007". Snapshot file names begin with this name.
QString CapName(int viewNumber, int tileIndex) {
  return QString::asprintf("cap%.3d", viewNumber * 100 + tileIndex);
}

}  // namespace

QColor SelectedTileColor() {
  return QColor(166, 202, 240);  // sky blue
}

QColor TileButtonFaceColor() {
  return QApplication::palette().color(QPalette::Button);
}

TformViewChild* TformViewChild::CreateViewChild(int viewNumber, int tileIndex, QWidget* parent,
                                                TformViewParent* notifyWindow) {
  // The tile is returned even if a step below throws. Its numbers and object name are set after
  // the constructor, so the constructor's own title and language pass run with the default
  // numbers; ShowNumberedTitle here shows the real ones.
  auto* tile = new TformViewChild(parent);
  try {
    tile->viewNumber_ = viewNumber;
    tile->tileIndex_ = tileIndex;
    tile->notifyWindow_ = notifyWindow;
    tile->setObjectName(CapName(viewNumber, tileIndex));
    tile->ShowNumberedTitle();
    tile->show();
  } catch (...) {
    // As the window system would: a tile half made is still a tile.
  }
  return tile;
}

// BuildTile must come first: TileCapture takes the picture frame it creates, SetLight draws into
// its status label, and ApplyLanguage sets the texts of the menu it builds.
TformViewChild::TformViewChild(QWidget* parent) : Tlform(parent) {
  // A child window without a caption bar of its own and without any size limit.
  setWindowFlags(Qt::Widget);
  setWindowTitle(QString());
  // Zero limits here and a zero minimum size below, so the viewer's layout can shrink or stretch
  // the tile freely.
  SetMinMaxPercent(0, 0, 0, 0);
  setMinimumSize(0, 0);
  BuildTile();
  presets_ = std::make_unique<TilePresets>(*this, [this] { ShowPresetList(); });
  capture_ = std::make_unique<TileCapture>(*this, *frameIPCamViewer);
  // No camera yet: no light of a camera's state (grey), until a view is set.
  SetLight(kLightGrey);
  ApplyLanguage();
}

TformViewChild::~TformViewChild() {
  // The frame disconnects in its own destructor; its status must not reach a tile half gone.
  if (frameIPCamViewer) frameIPCamViewer->disconnect(this);
}

void TformViewChild::BuildTile() {
  // Initial size only; the viewer's arrangement or maximising replaces it.
  resize(260, 184);
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  BuildTitleBar(body);

  frameIPCamViewer = new Tlframe_IPCamViewer(body);
  // A one-pixel lowered edge around the picture.
  frameIPCamViewer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frameIPCamViewer->setLineWidth(1);
  frameIPCamViewer->setMinimumSize(1, 1);
  // The frame's status reports drive the light and tell the presets helper when the camera has
  // answered.
  connect(frameIPCamViewer, &Tlframe_IPCamViewer::CameraConnectStatus, this,
          &TformViewChild::WMCameraConnectStatus);

  BuildStatusStrip(body);

  layout->addWidget(pnlTitleBar);
  // The picture takes all the stretch; the title bar has a fixed height and the strip takes its
  // text height.
  layout->addWidget(frameIPCamViewer, 1);
  layout->addWidget(lblStatusStrip);
  setCentralWidget(body);

  // A press anywhere on the tile selects it; the title label also drags it.
  for (QWidget* w :
       std::initializer_list<QWidget*>{this, body, pnlTitleBar, shpConnectStatus, lblTitleBar,
                                       pnlTitleBarButtons, frameIPCamViewer})
    w->installEventFilter(this);

  BuildMenu();
}

void TformViewChild::BuildTitleBar(QWidget* body) {
  pnlTitleBar = new QFrame(body);
  pnlTitleBar->setObjectName("pnlTitleBar");
  // Fixed at 22 px, which fits the 16 px light and buttons plus the 1 px margins and frame edge.
  pnlTitleBar->setFixedHeight(22);
  pnlTitleBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlTitleBar->setLineWidth(1);
  pnlTitleBar->setAutoFillBackground(true);
  // ClickFocus lets ActivateTile give it focus; the FocusIn that follows also selects the tile
  // through eventFilter.
  pnlTitleBar->setFocusPolicy(Qt::ClickFocus);
  auto* title = new QHBoxLayout(pnlTitleBar);
  title->setContentsMargins(2, 1, 2, 1);
  title->setSpacing(3);

  shpConnectStatus = new QLabel(pnlTitleBar);
  shpConnectStatus->setObjectName("shpConnectStatus");
  // 15 × 16 is the size of the pixmap that SetLight draws, so the light is never scaled.
  shpConnectStatus->setFixedSize(15, 16);
  lblTitleBar = new QLabel(pnlTitleBar);
  lblTitleBar->setObjectName("lblTitleBar");
  lblTitleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblTitleBar->setMinimumWidth(1);
  pnlTitleBarButtons = new QFrame(pnlTitleBar);
  pnlTitleBarButtons->setObjectName("pnlTitleBarButtons");
  auto* buttons = new QHBoxLayout(pnlTitleBarButtons);
  buttons->setContentsMargins(1, 0, 1, 0);
  buttons->setSpacing(1);
  btnFormMaximize = new QToolButton(pnlTitleBarButtons);
  btnFormMaximize->setObjectName("btnFormMaximize");
  btnFormClose = new QToolButton(pnlTitleBarButtons);
  btnFormClose->setObjectName("btnFormClose");
  btnFormClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  // Both buttons go to the same handler, which tells them apart by the pointer it is given.
  for (auto* button : {btnFormMaximize, btnFormClose}) {
    button->setFixedSize(16, 16);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(button);
    connect(button, &QToolButton::clicked, this,
            [this, button] { shr_TitleBar_Btn_On_Click(button); });
  }
  // Sets the maximise icon and tooltip before ApplyLanguage first runs.
  ShowMaximizeGlyph();
  title->addWidget(shpConnectStatus);
  title->addWidget(lblTitleBar, 1);
  title->addWidget(pnlTitleBarButtons);
}

void TformViewChild::BuildStatusStrip(QWidget* body) {
  lblStatusStrip = new QLabel(body);
  lblStatusStrip->setObjectName("lblStatusStrip");
  lblStatusStrip->setTextFormat(Qt::RichText);
  lblStatusStrip->setContentsMargins(4, 0, 4, 0);
  lblStatusStrip->setMinimumWidth(1);
  QFont small = lblStatusStrip->font();
  // The strip is drawn at 85 % of the label's normal point size.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  lblStatusStrip->setFont(small);
  auto* strip = new QTimer(this);
  // One tick a second. UpdateStatusStrip divides counter differences by the time actually measured
  // between ticks, so a late tick gives no skewed rates.
  strip->setInterval(1000);
  connect(strip, &QTimer::timeout, this, &TformViewChild::UpdateStatusStrip);
  strip->start();
}

void TformViewChild::BuildMenu() {
  pmIPCam = new QMenu(this);
  pmIPCam->setObjectName("pmIPCam");
  pmIPCam->setToolTipsVisible(true);
  // Each entry gets its name as both object name and placeholder text until ApplyLanguage. Every
  // entry is routed to shr_pm_ViewChild_On_Click, and useGlyph decides whether it shows a command
  // icon.
  const auto item = [this](const char* name, Glyph glyph, bool useGlyph) {
    auto* action = pmIPCam->addAction(QString::fromLatin1(name));
    action->setObjectName(QString::fromLatin1(name));
    if (useGlyph) action->setIcon(CommandIcon(glyph));
    connect(action, &QAction::triggered, this,
            [this, action] { shr_pm_ViewChild_On_Click(action); });
    return action;
  };
  mnuRefreshPresets = item("mnuRefreshPresets", Glyph::Refresh, true);
  mnuGotoPresetPosition = new QMenu("mnuGotoPresetPosition", pmIPCam);
  mnuGotoPresetPosition->setObjectName("mnuGotoPresetPosition");
  mnuGotoPresetPosition->menuAction()->setObjectName("mnuGotoPresetPositionAction");
  // A single placeholder entry; the submenu starts disabled.
  mnuDummy = mnuGotoPresetPosition->addAction("< >");
  mnuDummy->setObjectName("mnuDummy");
  pmIPCam->addMenu(mnuGotoPresetPosition);
  mnuGotoPresetPosition->setEnabled(false);
  pmIPCam->addSeparator();
  mnuReconnect = item("mnuReconnect", Glyph::Reconnect, true);
  mnuDisconnect = item("mnuDisconnect", Glyph::Exit, true);
  pmIPCam->addSeparator();
  mnuStartCapture = item("mnuStartCapture", Glyph::Insert, false);
  mnuStopCapture = item("mnuStopCapture", Glyph::Delete, false);
  pmIPCam->addSeparator();
  mnuPlayCapturedFootage = item("mnuPlayCapturedFootage", Glyph::FilmStrip, true);
  mnuTimeline = item("mnuTimeline", Glyph::FilmStrip, true);
  pmIPCam->addSeparator();
  mnuSaveSnapshot = item("mnuSaveSnapshot", Glyph::Camera, true);
  pmIPCam->addSeparator();
  mnuStretchImage = item("mnuStretchImage", Glyph::Page, false);
  // Checkable entries get their check from the frame's current setting each time the menu opens
  // (pmIPCamPopup).
  mnuStretchImage->setCheckable(true);
  mnuKeepAspectRatio = item("mnuKeepAspectRatio", Glyph::Page, false);
  mnuKeepAspectRatio->setCheckable(true);
  pmIPCam->addSeparator();
  mnuEmbedDateTime = item("mnuEmbedDateTime", Glyph::Page, false);
  mnuEmbedDateTime->setCheckable(true);
}

void TformViewChild::FormShow() {
  // A tile stays where its viewer puts it.
  KeepPosition();
  Tlform::FormShow();
}

void TformViewChild::ApplyLanguage() {
  Tlform::ApplyLanguage();
  mnuRefreshPresets->setText(TranslateQ("CAMERA_REFRESH_PRESETS"));
  mnuGotoPresetPosition->setTitle(TranslateQ("CAMERA_GOTO_PRESET_POSITION"));
  mnuReconnect->setText(TranslateQ("CAMERA_RECONNECT"));
  mnuDisconnect->setText(TranslateQ("CAMERA_DISCONNECT"));
  mnuSaveSnapshot->setText(TranslateQ("CAMERA_SAVE_SNAPSHOT"));
  mnuStartCapture->setText(TranslateQ("CAMERA_START_CAPTURE"));
  mnuStopCapture->setText(TranslateQ("CAMERA_STOP_CAPTURE"));
  mnuPlayCapturedFootage->setText(TranslateQ("CAMERA_LIST_CAPTURED_FOOTAGE"));
  mnuTimeline->setText(TranslateQ("TIMELINE_CAPTION"));
  mnuStretchImage->setText(TranslateQ("CAMERA_STRETCH_IMAGE"));
  mnuKeepAspectRatio->setText(TranslateQ("CAMERA_KEEP_ASPECT_RATIO"));
  mnuEmbedDateTime->setText(TranslateQ("CAMERA_EMBED_DATE_TIME"));
  // Translates the maximise button's tooltip again, for its current state.
  ShowMaximizeGlyph();
}

void TformViewChild::SetViewRecord(const TCameraViewRec& record) {
  viewRecord_ = record;
  // The watch is made once per tile and given each new record. When it reports the camera at a new
  // address, that record goes through SetViewRecord again and the camera is reconnected.
  if (!moveWatch_) {
    moveWatch_ = new OnvifMoveWatch(this, [this] { return frameIPCamViewer->IsReconnecting(); });
    // Its camera found at a new address: the tile shows it from there.
    moveWatch_->onMoved = [this](const TCameraViewRec& moved) {
      SetViewRecord(moved);
      ConnectCamera();
    };
  }
  moveWatch_->Watch(record);
  // An ONVIF view is steered through its device's PTZ service, found when first used.
  onvifPtz_ = Trim(record.OnvifAddress).empty()
                  ? nullptr
                  : std::make_shared<OnvifPtz>(Trim(record.OnvifAddress), Trim(record.UserName),
                                               record.Password);
  ShowNumberedTitle();
  // Only grey changes to yellow, so a colour already set from the frame's status is kept.
  if (lightColor_ == kLightGrey && HasViewRecord()) SetLight(kLightYellow);
  SetStretch(SettingFromFlag(record.StretchImage));
  SetKeepAspect(SettingFromFlag(record.KeepAspect));
  // A view that records on motion shows it in its tile too, with the view's own settings.
  if (NormalizedRecordMode(record.RecordMode) == kRecordMotion) {
    MotionSettings motion;
    motion.sensitivity = MotionSensitivityOf(record.MotionSensitivity);
    motion.minAreaPercent = MotionMinAreaOf(record.MotionMinArea);
    motion.zones = MotionZonesOf(record.MotionZones);
    frameIPCamViewer->SetMotionDetection(&motion);
  } else {
    frameIPCamViewer->SetMotionDetection(nullptr);
  }
  // The palette follows the selected tile's camera.
  if (selected_) SyncPaletteCommands();
}

void TformViewChild::ShowNumberedTitle() {
  // Same number as the object name. Without a record it is padded to three digits (" [007]"); with
  // one, the argument's field width is 2 (7 shows "07", 205 shows "205").
  const int number = viewNumber_ * 100 + tileIndex_;
  if (!HasViewRecord()) {
    SetTitle(QString::asprintf(" [%.3d]", number));
    return;
  }
  const QString description = Q(viewRecord_.Description);
  const QString host = Q(viewRecord_.HostName);
  // With a description the host goes in brackets (" [05]  Gate  (host)"); without one only the
  // host follows (" [05]  host").
  if (!description.isEmpty())
    SetTitle(QString(" [%1]  %2  (%3)").arg(number, 2, 10, QChar('0')).arg(description, host));
  else
    SetTitle(QString(" [%1]  %2%3").arg(number, 2, 10, QChar('0')).arg(description, host));
}

void TformViewChild::SetTileIndex(int tileIndex) {
  // An unchanged index keeps the name and title as they are.
  if (tileIndex == tileIndex_) return;
  tileIndex_ = tileIndex;
  setObjectName(CapName(viewNumber_, tileIndex));
  ShowNumberedTitle();
}

std::string TformViewChild::CameraURL(const TCameraViewRec& r) {
  std::string url;
  // A URL that cannot be built comes back empty; ConnectCamera and ChooseStream take empty to mean
  // there is nothing to connect to.
  if (!BuildURL(ProtocolFromText(r.Protocol), r.HostName, r.Port, r.UserName, r.Password, r.URLPath,
                r.ExtraInfo, url))
    url.clear();
  return url;
}

bool TformViewChild::WantsMainStream() const {
  // Main stream while maximised, while a full-size capture or snapshot waits, and while recording.
  // After that, with the second stream's size not yet known, it stays on the second stream.
  if (maximized_ || fullSizeWish_ != FullSizeWish::None || frameIPCamViewer->IsCapturing())
    return true;
  if (secondSize_.isEmpty()) return false;
  const qreal ratio = frameIPCamViewer->devicePixelRatioF();
  // Size in device pixels. Example: contents 400 × 300 at ratio 2 make 800 × 600; against a 640 ×
  // 360 second stream, 800 > 640 chooses the main stream.
  const QSize drawn = frameIPCamViewer->contentsRect().size() * ratio;
  return drawn.width() > secondSize_.width() || drawn.height() > secondSize_.height();
}

void TformViewChild::ChooseStream() {
  const std::string second = SecondStreamURL(viewRecord_);
  // Does nothing for a view without a second stream or while the frame has no URL, i.e. before the
  // first connect.
  if (second.empty() || frameIPCamViewer->URL().empty()) return;
  const bool wantSecond = !WantsMainStream();
  // Switches only when the choice changes, so resizes and ticks that keep it cause no reconnect.
  if (wantSecond == onSecond_) return;
  const std::string url = wantSecond ? second : CameraURL(viewRecord_);
  if (url.empty()) return;
  // Set before the switch, so that StreamTick's size reading and DoStartCapture see the stream
  // being switched to.
  onSecond_ = wantSecond;
  frameIPCamViewer->SwitchStream(url);
}

void TformViewChild::StreamTick() {
  if (SecondStreamURL(viewRecord_).empty()) return;
  // The second stream's own size, as its source decodes it.
  if (onSecond_ && frameIPCamViewer->HasPicture()) {
    const QSize seen(frameIPCamViewer->Stats().sourceWidth, frameIPCamViewer->Stats().sourceHeight);
    if (!seen.isEmpty()) secondSize_ = seen;
  }
  // A waiting wish is served only when the main stream gives a picture of its own, not the one
  // held from before the switch. The wish is cleared before acting, so DoStartCapture and
  // DoSaveSnapshot see it gone and act at once.
  if (fullSizeWish_ != FullSizeWish::None && !onSecond_ && frameIPCamViewer->HasPicture() &&
      !frameIPCamViewer->HoldsLastPicture()) {
    const FullSizeWish wish = fullSizeWish_;
    fullSizeWish_ = FullSizeWish::None;
    if (wish == FullSizeWish::Capture) DoStartCapture();
    if (wish == FullSizeWish::Snapshot) SaveSnapshotNow();
  }
  // After a snapshot the tile may go back to the second stream. Once a capture is running,
  // WantsMainStream keeps it on the main stream.
  ChooseStream();
}

bool TformViewChild::CapturesAs(const std::string& captureName) const {
  return capture_->CapturesAs(captureName);
}

void TformViewChild::SetTitle(const QString& title) {
  lblTitleBar->setText(title);
}

QString TformViewChild::GetTitle() const {
  return lblTitleBar->text();
}

void TformViewChild::Deselect(const QColor& color) {
  // Clears selection; the title bar's palette is replaced only when the colour differs, which
  // avoids a needless repaint.
  selected_ = false;
  QPalette palette = pnlTitleBar->palette();
  if (palette.color(QPalette::Window) != color) {
    palette.setColor(QPalette::Window, color);
    pnlTitleBar->setPalette(palette);
  }
}

void TformViewChild::SetStretch(SettingChange change) {
  switch (change) {
    case SettingChange::Off:
      frameIPCamViewer->SetStretch(false);
      break;
    case SettingChange::On:
      frameIPCamViewer->SetStretch(true);
      break;
    case SettingChange::Toggle:
      frameIPCamViewer->SetStretch(!frameIPCamViewer->GetStretch());
      break;
  }
}

void TformViewChild::SetKeepAspect(SettingChange change) {
  switch (change) {
    case SettingChange::Off:
      frameIPCamViewer->SetKeepAspect(false);
      break;
    case SettingChange::On:
      frameIPCamViewer->SetKeepAspect(true);
      break;
    case SettingChange::Toggle:
      frameIPCamViewer->SetKeepAspect(!frameIPCamViewer->GetKeepAspect());
      break;
  }
}

void TformViewChild::StorePictureFit() {
  // The record follows the frame even without a stored view; only a stored view is written back,
  // and a failed write is shown to the user.
  viewRecord_.StretchImage = frameIPCamViewer->GetStretch() ? kFlagOn : kFlagOff;
  viewRecord_.KeepAspect = frameIPCamViewer->GetKeepAspect() ? kFlagOn : kFlagOff;
  if (!HasViewRecord()) return;
  std::string error;
  if (!StoreViewPictureFit(viewRecord_.ViewGUID, viewRecord_.StretchImage, viewRecord_.KeepAspect,
                           error))
    DisplayMsg(error, true);
}

void TformViewChild::SetEmbed(SettingChange change) {
  // Any change other than On or Toggle turns the stamp off.
  if (change == SettingChange::On)
    frameIPCamViewer->SetEmbedDateTime(true);
  else if (change == SettingChange::Toggle)
    frameIPCamViewer->SetEmbedDateTime(!frameIPCamViewer->GetEmbedDateTime());
  else
    frameIPCamViewer->SetEmbedDateTime(false);
}

void TformViewChild::WMViewChild(int request) {
  // VC_CONNECT is the only request acted on.
  if (request == VC_CONNECT) ConnectCamera();
}

void TformViewChild::ConnectCamera() {
  const std::string url = CameraURL(viewRecord_);
  // Picture fit is applied even when the URL is empty, so an unconnectable view still shows its
  // stored settings.
  SetStretch(SettingFromFlag(viewRecord_.StretchImage));
  SetKeepAspect(SettingFromFlag(viewRecord_.KeepAspect));
  if (url.empty()) return;
  // The presets helper learns of the connect here; CameraAnswered later tells it when the camera
  // has answered (see WMCameraConnectStatus).
  presets_->ReadWhenAnswered();
  // A view with a second stream starts on it unless the tile is large; its size is learnt
  // from its pictures.
  const std::string second = SecondStreamURL(viewRecord_);
  onSecond_ = !second.empty() && !WantsMainStream();
  frameIPCamViewer->Reconnect(onSecond_ ? second : url);
  // The 200 ms ticker is made once, for the first view with a second stream, and then runs for the
  // life of the tile; StreamTick returns at once for views without one.
  if (!second.empty() && !streamTicker_) {
    streamTicker_ = new QTimer(this);
    streamTicker_->setInterval(200);
    connect(streamTicker_, &QTimer::timeout, this, [this] { StreamTick(); });
    streamTicker_->start();
  }
}

void TformViewChild::ShowStatusStrip(bool show) {
  lblStatusStrip->setVisible(show);
}

QString TformViewChild::StatusStripText() const {
  return lblStatusStrip->text();
}

void TformViewChild::UpdateStatusStrip() {
  const auto now = std::chrono::steady_clock::now();
  const StreamStats& stats = frameIPCamViewer->Stats();
  const std::uint64_t frames = stats.framesReceived;
  const std::uint64_t bytes = stats.bytesReceived;
  // Zero on the first tick, when no earlier time has been stored, so no rates are shown then.
  const double seconds = lastStep_ == std::chrono::steady_clock::time_point{}
                             ? 0.0
                             : std::chrono::duration<double>(now - lastStep_).count();
  QStringList parts;
  if (frameIPCamViewer->IsConnected() && frameIPCamViewer->HasPicture()) {
    QSize size = frameIPCamViewer->CameraPictureSize();
    if (size.isEmpty())
      size = QSize(frameIPCamViewer->Picture().width, frameIPCamViewer->Picture().height);
    parts << QString("%1×%2").arg(size.width()).arg(size.height());
    // Rates need more than 0.2 s since the last tick and counters that have not gone back, as
    // after a reconnect. Example: 25 frames and 500 000 bytes in 1.0 s show "25.0 fps · 4.00
    // Mbit/s".
    if (seconds > 0.2 && frames >= lastFrames_ && bytes >= lastBytes_) {
      parts << QString("%1 fps").arg((frames - lastFrames_) / seconds, 0, 'f', 1);
      parts << QString("%1 Mbit/s").arg((bytes - lastBytes_) * 8.0 / seconds / 1e6, 0, 'f', 2);
    }
  }
  // The counters and time are stored on every tick, even without a picture, so the next rates
  // cover one interval only.
  lastFrames_ = frames;
  lastBytes_ = bytes;
  lastStep_ = now;
  // Escaped because the label shows rich text.
  QString text = parts.join(" · ").toHtmlEscaped();
  if (frameIPCamViewer->IsCapturing()) {
    // The clock starts at the first tick that sees the capture, so it can run up to a second
    // behind the capture itself. Example: 3725 s shows "REC 01:02:05".
    if (!recordingSeen_) {
      recordingSeen_ = true;
      recordingSince_ = now;
    }
    const auto held = std::chrono::duration_cast<std::chrono::seconds>(now - recordingSince_);
    const long long s = held.count();
    const QString rec = QString("REC %1:%2:%3 · %4")
                            .arg(s / 3600, 2, 10, QChar('0'))
                            .arg(s / 60 % 60, 2, 10, QChar('0'))
                            .arg(s % 60, 2, 10, QChar('0'))
                            .arg(ByteCountText(frameIPCamViewer->CaptureEngine().CaptureBytes()));
    text = "<b><font color=\"#e00000\">" + rec.toHtmlEscaped() + "</font></b>" +
           (text.isEmpty() ? QString() : "  " + text);
  } else {
    // Reset, so the next capture counts from zero.
    recordingSeen_ = false;
  }
  lblStatusStrip->setText(text);
}

void TformViewChild::SetLight(const QColor& color) {
  // Stored so that SetViewRecord can tell whether the light is still grey.
  lightColor_ = color;
  QPixmap light(15, 16);
  light.fill(Qt::transparent);
  QPainter painter(&light);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::gray, 1));
  painter.setBrush(color);
  // A 13 px circle with a grey edge, drawn on a transparent 15 × 16 pixmap that matches the
  // label's size.
  painter.drawEllipse(QRectF(1, 1.5, 13, 13));
  painter.end();
  shpConnectStatus->setPixmap(light);
}

void TformViewChild::WMCameraConnectStatus(int code) {
  // The colour comes from the reported code together with whether the frame is connected and
  // recording.
  SetLight(vistrelon::ConnectionLightColor(code, frameIPCamViewer->IsConnected(),
                                           frameIPCamViewer->IsCapturing()));
  if (frameIPCamViewer->IsConnected()) presets_->CameraAnswered();
}

void TformViewChild::SyncPaletteCommands() {
  // Reaches the viewer's PTZ palette by its object name; with no viewer or no such palette nothing
  // changes.
  if (notifyWindow_)
    if (auto* palette = notifyWindow_->findChild<TformPTZ*>(notifyWindow_->PTZName()))
      palette->EnableCommands(AvailableCommands());
}

PaletteCommands TformViewChild::AvailableCommands() const {
  PaletteCommands c;
  // For an ONVIF view only raw is turned off; every other flag keeps PaletteCommands' default.
  if (onvifPtz_) {
    c.raw = false;  // an ONVIF camera takes no raw HTTP command
    return c;
  }
  const TCameraModelRec& m = viewRecord_.Camera;
  c.pan = !m.PanURL.empty();
  c.tilt = !m.TiltURL.empty();
  c.zoom = !m.ZoomURL.empty();
  c.move = !m.MoveURL.empty();
  // A raw command can be sent to any stored view, even when its model has no pan, tilt, zoom or
  // move URL.
  c.raw = HasViewRecord();
  return c;
}

CameraCommandTarget TformViewChild::CommandTarget() const {
  const TCameraViewRec& r = viewRecord_;
  const TCameraModelRec& m = r.Camera;
  CameraCommandTarget t;
  t.hostName = r.HostName;
  // Commands and presets are HTTP requests to the camera's web server. An http view's port is
  // that server's; an rtsp view's port is its stream's, so its commands go to port 80.
  t.port = ProtocolFromText(r.Protocol) == StreamProtocol::kRtsp ? "80" : r.Port;
  t.userName = r.UserName;
  t.password = r.Password;
  t.panURL = m.PanURL;
  t.panLeft = m.PanLeft;
  t.panRight = m.PanRight;
  t.tiltURL = m.TiltURL;
  t.tiltUp = m.TiltUp;
  t.tiltDown = m.TiltDown;
  t.zoomURL = m.ZoomURL;
  t.zoomIn = m.ZoomIn;
  t.zoomOut = m.ZoomOut;
  t.moveURL = m.MoveURL;
  // This order fills moveValues: 0 home, 1 up, 2 down, 3 left, 4 right, 5 up-left, 6 up-right, 7
  // down-left, 8 down-right.
  const std::string* moves[9] = {&m.MoveHome,    &m.MoveUp,       &m.MoveDown,
                                 &m.MoveLeft,    &m.MoveRight,    &m.MoveUpLeft,
                                 &m.MoveUpRight, &m.MoveDownLeft, &m.MoveDownRight};
  for (int i = 0; i < 9; ++i) t.moveValues[i] = *moves[i];
  t.getPresetsURL = m.GetPresetsURL;
  t.gotoPresetURL = m.GotoPresetURL;
  t.presetsDelimiter = m.PresetsDelimiter;
  return t;
}

void TformViewChild::WMCameraCommand(int code, const std::string& text, long argument) {
  try {
    // Only the selected tile sends commands, so one palette steers one camera.
    if (!selected_) return;
    if (onvifPtz_) {
      // Through the device's PTZ service, in the same queue, so the click order holds.
      commands_.Run([ptz = onvifPtz_, code, text, argument](std::string& error) {
        return ptz->Command(code, text, argument, error);
      });
      return;
    }
    CameraCommandRequest url;
    // A command that the camera model cannot express builds no URL, and nothing is sent.
    if (BuildCameraCommandURL(CommandTarget(), code, text, argument, url))
      commands_.SendInBackground(url);
  } catch (...) {
    // A command that cannot be sent has no effect.
  }
}

void TformViewChild::DoRefreshPresets(QAction* sender) {
  presets_->Choose(sender);
}

void TformViewChild::ShowPresetList() {
  // Reopens the context menu where it last opened, highlights the preset submenu and sends a Right
  // arrow key so that the submenu opens too.
  ShowContextMenu(lastPopupPos_);
  pmIPCam->setActiveAction(mnuGotoPresetPosition->menuAction());
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(pmIPCam, &right);
}

void TformViewChild::pmIPCamPopup() {
  const bool connected = frameIPCamViewer->IsConnected();
  const bool hasPicture = frameIPCamViewer->HasPicture();
  const bool canCapture = frameIPCamViewer->CanCapture();
  const bool capturing = frameIPCamViewer->IsCapturing();
  // Refreshing presets needs a listed preset set and a live connection.
  mnuRefreshPresets->setEnabled(presets_->Listed() && connected);
  // The submenu can only stay enabled here, never become enabled; it is on only when it already
  // was and refreshing is allowed.
  mnuGotoPresetPosition->setEnabled(mnuGotoPresetPosition->isEnabled() &&
                                    mnuRefreshPresets->isEnabled());
  mnuReconnect->setEnabled(!viewRecord_.HostName.empty() && !connected);
  // While the camera is away the user can stop the tries.
  mnuDisconnect->setEnabled(connected || frameIPCamViewer->IsReconnecting());
  mnuSaveSnapshot->setEnabled(hasPicture);
  mnuStartCapture->setEnabled(capture_->MayStart());
  // A greyed entry says why.
  const QString why = capture_->StartRefusal();
  mnuStartCapture->setToolTip(why.isEmpty() ? mnuStartCapture->text() : why);
  mnuStopCapture->setEnabled(capturing);
  mnuStretchImage->setEnabled(hasPicture);
  // A check is shown only on an enabled entry, so with no picture both fit entries appear
  // unchecked.
  mnuStretchImage->setChecked(mnuStretchImage->isEnabled() && frameIPCamViewer->GetStretch());
  mnuKeepAspectRatio->setEnabled(hasPicture);
  mnuKeepAspectRatio->setChecked(mnuKeepAspectRatio->isEnabled() &&
                                 frameIPCamViewer->GetKeepAspect());
  mnuEmbedDateTime->setEnabled(canCapture);
  mnuEmbedDateTime->setChecked(frameIPCamViewer->GetEmbedDateTime());
  mnuPlayCapturedFootage->setEnabled(FootageBrowserAvailable());
}

void TformViewChild::ShowContextMenu(const QPoint& globalPos) {
  // Kept for ShowPresetList, which reopens the menu at the same place.
  lastPopupPos_ = globalPos;
  // Enabled states are worked out just before each popup, from the frame's state at that moment.
  pmIPCamPopup();
  pmIPCam->popup(globalPos);
}

void TformViewChild::shr_pm_ViewChild_On_Click(QAction* sender) {
  // A disabled entry does nothing, even when it is triggered from code.
  if (!sender || !sender->isEnabled()) return;
  if (sender == mnuRefreshPresets) {
    DoRefreshPresets(sender);
  } else if (sender == mnuReconnect) {
    WMViewChild(VC_CONNECT);
  } else if (sender == mnuDisconnect) {
    frameIPCamViewer->Disconnect();
  } else if (sender == mnuStartCapture) {
    DoStartCapture();
  } else if (sender == mnuStopCapture) {
    DoStopCapture();
  } else if (sender == mnuPlayCapturedFootage) {
    OpenFootageBrowser(this);
  } else if (sender == mnuTimeline) {
    // This camera's row first: its recordings show under the view's description.
    ShowForm_Timeline(viewRecord_.Description);
  } else if (sender == mnuSaveSnapshot) {
    DoSaveSnapshot();
  } else if (sender == mnuStretchImage) {
    SetStretch(SettingChange::Toggle);
    StorePictureFit();
  } else if (sender == mnuKeepAspectRatio) {
    SetKeepAspect(SettingChange::Toggle);
    StorePictureFit();
  } else if (sender == mnuEmbedDateTime) {
    SetEmbed(SettingChange::Toggle);
  }
}

void TformViewChild::shr_TitleBar_Btn_On_Click(QToolButton* sender) {
  if (sender == btnFormMaximize) {
    if (!maximized_) {
      // The current bounds are kept so that the second click can restore them. maximizing_ tells
      // resizeEvent that the resize is the tile's own.
      restoreBounds_ = geometry();
      if (QWidget* owner = parentWidget()) {
        maximizing_ = true;
        // Fills the owner's whole area; raise puts the tile over the other tiles.
        setGeometry(0, 0, owner->width(), owner->height());
        maximizing_ = false;
      }
      raise();
      maximized_ = true;
    } else {
      if (!restoreBounds_.isEmpty()) {
        maximizing_ = true;
        setGeometry(restoreBounds_);
        maximizing_ = false;
      }
      maximized_ = false;
    }
    ShowMaximizeGlyph();
    // A maximised tile always takes the main stream, and a restored one may go back to the second.
    ChooseStream();
  } else if (sender == btnFormClose) {
    // A recording ends only when the user agrees, as when leaving the program.
    if (frameIPCamViewer->IsCapturing() &&
        DisplayPrompt(CloseRecordingsQuestion({S(GetTitle().trimmed())})) != mrOK)
      return;
    frameIPCamViewer->Disconnect();
    // The viewer removes the tile through a queued call, after this handler has returned; QPointer
    // skips the call if the viewer is gone by then.
    QPointer<TformViewParent> viewer = notifyWindow_;
    const int index = tileIndex_;
    if (viewer)
      QMetaObject::invokeMethod(
          viewer, [viewer, index] { viewer->WMDeleteViewChild(1, index); }, Qt::QueuedConnection);
  }
}

void TformViewChild::ShowMaximizeGlyph() {
  // The button shows what a click will do: maximise, or restore the tile's place.
  btnFormMaximize->setIcon(style()->standardIcon(maximized_ ? QStyle::SP_TitleBarNormalButton
                                                            : QStyle::SP_TitleBarMaxButton));
  // The tooltip is translated for the state the click will lead to.
  btnFormMaximize->setToolTip(TranslateQ(maximized_ ? "~RESTORE" : "~MAXIMIZE"));
}

void TformViewChild::resizeEvent(QResizeEvent* event) {
  Tlform::resizeEvent(event);
  // An arrangement by the viewer ends the maximised state.
  if (maximized_ && !maximizing_) {
    restoreBounds_ = QRect();
    maximized_ = false;
    ShowMaximizeGlyph();
  }
  // The maximise handler makes its own stream choice after the resize, so it is not made twice
  // here.
  if (!maximizing_) ChooseStream();
}

void TformViewChild::contextMenuEvent(QContextMenuEvent* event) {
  // Activated first, so that the menu's commands and the palette apply to this tile.
  ActivateTile();
  ShowContextMenu(event->globalPos());
  event->accept();
}

void TformViewChild::ActivateTile() {
  raise();
  pnlTitleBar->setFocus(Qt::MouseFocusReason);
  // pnlTitleBarEnter runs only for a tile not yet selected.
  if (!selected_) pnlTitleBarEnter();
}

void TformViewChild::pnlTitleBarEnter() {
  // The viewer is told before selected_ is set and the title bar is coloured.
  if (notifyWindow_) notifyWindow_->WMFormViewChildActivated(viewNumber_, tileIndex_);
  SyncPaletteCommands();
  selected_ = true;
  QPalette palette = pnlTitleBar->palette();
  palette.setColor(QPalette::Window, SelectedTileColor());
  pnlTitleBar->setPalette(palette);
}

bool TformViewChild::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) ActivateTile();
      if (watched == lblTitleBar && mouse->button() == Qt::LeftButton) {
        dragging_ = true;
        // Offset from the tile's top-left corner to the cursor, both in global coordinates, so the
        // tile does not jump under the cursor while it is dragged.
        dragOffset_ = mouse->globalPosition().toPoint() - mapToGlobal(QPoint(0, 0));
      }
      break;
    }
    case QEvent::MouseMove:
      if (watched == lblTitleBar && dragging_ && parentWidget()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The global point minus the offset is mapped into the parent's coordinates; returning
        // true stops the move from reaching the label.
        move(parentWidget()->mapFromGlobal(mouse->globalPosition().toPoint() - dragOffset_));
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (watched == lblTitleBar) dragging_ = false;
      break;
    case QEvent::MouseButtonDblClick:
      // A double click on the title or on the picture acts as the maximise button.
      if ((watched == lblTitleBar || watched == frameIPCamViewer) &&
          static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Ends any drag begun by the first press of the double click.
        dragging_ = false;
        shr_TitleBar_Btn_On_Click(btnFormMaximize);
        return true;
      }
      break;
    case QEvent::FocusIn:
      if (watched == pnlTitleBar && !selected_) pnlTitleBarEnter();
      break;
    default:
      break;
  }
  return Tlform::eventFilter(watched, event);
}

TCaptureParamsRec TformViewChild::ReadCaptureSettings() const {
  return capture_->ReadSettings();
}

void TformViewChild::DoStartCapture() {
  // A capture records the main stream: it starts with that stream's first picture.
  if (onSecond_ && !frameIPCamViewer->IsCapturing()) {
    fullSizeWish_ = FullSizeWish::Capture;
    ChooseStream();
    return;
  }
  capture_->Start(viewRecord_.Description);
}

void TformViewChild::DoStopCapture() {
  capture_->Stop();
}

std::string TformViewChild::SnapshotFileName(const QDateTime& when) const {
  const std::string base = SetTrailingBackslash(true, ApplicationHome()) + "SnapShot/" +
                           S(objectName()) + "-SnapShot-" + S(when.toString("yyyyMMdd-HHmmss"));
  std::string file = base + ".jpg";
  // Two snapshots in the same second get "-2", "-3" and so on before ".jpg", so none overwrites
  // another.
  for (int n = 2; std::filesystem::exists(file); ++n)
    file = base + "-" + std::to_string(n) + ".jpg";
  return file;
}

void TformViewChild::DoSaveSnapshot() {
  // A snapshot is of the main stream's full picture.
  if (onSecond_) {
    fullSizeWish_ = FullSizeWish::Snapshot;
    ChooseStream();
    return;
  }
  SaveSnapshotNow();
}

void TformViewChild::SaveSnapshotNow() {
  std::string error;
  // A folder that cannot be made shows up as the snapshot's own failure.
  DirectoryCreate(SetTrailingBackslash(true, ApplicationHome()) + "SnapShot/", error);
  // A failure to create the folder is dropped here; the save below then fails and reports its own
  // error.
  error.clear();
  // Named by its time, so that no snapshot replaces an earlier one; the message says where.
  const std::string file = SnapshotFileName(QDateTime::currentDateTime());
  if (!frameIPCamViewer->SaveSnapshot(file, error)) {
    DisplayMsg(error, true);
    return;
  }
  // The message names the file that was written.
  DisplayMsg(Translate("SNAPSHOT_SAVED_SUCCESSFULLY") + "\r\n\r\n" + file, false);
}

}  // namespace vistrelon
