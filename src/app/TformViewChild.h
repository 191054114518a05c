// A camera tile: one camera's place inside a viewer window. A title bar with the connection
// light, the title and the maximise and close buttons, above the camera viewer frame; a context
// menu with presets, reconnect, disconnect, capture, footage, snapshot, stretch and the
// date/time stamp. While it is the selected tile of its viewer it executes the pan/tilt/zoom
// commands the palette broadcasts. Its presets and its capture are TilePresets and TileCapture,
// which it holds; the tile keeps the window, the title and the menus.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/CameraCommandQueue.h"
#include "app/TformPTZ.h"
#include "data/camera/CameraDb.h"
#include "framework/Tlform.h"
#include "net/CameraCommands.h"
#include "services/CaptureSettings.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace vistrelon {

class OnvifMoveWatch;
class OnvifPtz;
class TileCapture;
class TilePresets;
class Tlframe_IPCamViewer;
class TformViewParent;

// The request a tile understands besides commands and status: connect to the camera.
inline constexpr int VC_CONNECT = 2027;

// What SetStretch and SetEmbed do with their setting; the values are those the menus and the
// stored records stand for.
enum class SettingChange : int { Off = 0, On = 1, Toggle = 255 };
// The change a stored flag asks for: "1" on, anything else off.
inline SettingChange SettingFromFlag(const std::string& flag) {
  return flag == "1" ? SettingChange::On : SettingChange::Off;
}

// Colours of the title bar: selected, and everything else.
QColor SelectedTileColor();
QColor TileButtonFaceColor();

class TformViewChild : public Tlform {
  Q_OBJECT

 public:
  // A tile of view viewNumber at position tileIndex (0..15), placed in parent, reporting to
  // notifyWindow; named "cap%.3d" (view number × 100 + tile index) and shown.
  static TformViewChild* CreateViewChild(int viewNumber, int tileIndex, QWidget* parent,
                                         TformViewParent* notifyWindow);
  explicit TformViewChild(QWidget* parent = nullptr);
  ~TformViewChild() override;

  // Copies the record, sets the title and the stretch mode from it.
  void SetViewRecord(const TCameraViewRec& record);
  const TCameraViewRec& ViewRecord() const { return viewRecord_; }
  void SetTitle(const QString& title);
  QString GetTitle() const;

  int ViewNumber() const { return viewNumber_; }
  int TileIndex() const { return tileIndex_; }
  // Moves the tile to another position of its viewer: its index, name and title follow, while
  // its connection and a running capture (into the files it began) go on.
  void SetTileIndex(int tileIndex);
  // Whether the tile shows a view (a record was set).
  bool HasViewRecord() const { return !viewRecord_.ViewGUID.empty(); }
  // The address the tile connects to for a record; empty when it has no host.
  static std::string CameraURL(const TCameraViewRec& record);
  // Whether the tile shows the view's second stream now: it does while the tile is drawn no
  // larger than that stream's picture, and not while maximised, capturing or taking a
  // snapshot, which want the full size.
  bool ShowsSecondStream() const { return onSecond_; }
  // Picks the stream the tile's drawn size and state call for, and connects to it when the
  // tile shows another.
  void ChooseStream();
  // The palette commands this tile's camera takes.
  PaletteCommands AvailableCommands() const;
  // Tells the viewer's palette which commands this (selected) tile's camera takes.
  void SyncPaletteCommands();
  // Whether this tile's capture writes the files of a tile named captureName.
  bool CapturesAs(const std::string& captureName) const;
  bool Selected() const { return selected_; }
  bool Maximized() const { return maximized_; }
  QRect RestoreBounds() const { return restoreBounds_; }
  QColor ConnectionLightColor() const { return lightColor_; }
  // The slim strip below the picture: picture size, frames per second and bitrate, and while
  // recording a red "REC 00:12:41 · 84 MB". Refreshed once a second.
  void ShowStatusStrip(bool show);
  QString StatusStripText() const;
  // Recomputes the strip from the connection's counts (the timer's step).
  void UpdateStatusStrip();

  // Clears the selection and gives the title bar the colour.
  void Deselect(const QColor& color);
  // Stretching of the picture to the tile; a value outside the enumeration does nothing.
  void SetStretch(SettingChange change);
  // Keeping the picture's shape (whole, centred, with bars); it wins over stretching.
  void SetKeepAspect(SettingChange change);
  // The date/time stamp; a value outside the enumeration switches it off.
  void SetEmbed(SettingChange change);

  // The messages a tile handles. VC_CONNECT connects the frame to the record's camera.
  void WMViewChild(int request);
  // Connects the frame to the record's camera (nothing without a host).
  void ConnectCamera();
  // A broadcast pan/tilt/zoom command; only the selected tile sends it to its camera.
  void WMCameraCommand(int code, const std::string& text, long argument);
  // The frame's connection status: the connection light.
  void WMCameraConnectStatus(int code);

  // With the Refresh Presets entry: asks the camera for its presets, fills the Go To Preset
  // submenu and opens the menu again on it. With a preset entry: moves the camera there.
  void DoRefreshPresets(QAction* sender);
  // The capture arguments from section "Capture" of the settings.
  TCaptureParamsRec ReadCaptureSettings() const;
  void DoStartCapture();
  void DoStopCapture();
  void DoSaveSnapshot();
  // SnapShot/ of the application home + the tile's name + "-SnapShot-" + the local date and time
  // as YYYYMMDD-HHMMSS + ".jpg"; each snapshot keeps its own file. A second one within the same
  // second gets "-2", "-3" .. before ".jpg".
  std::string SnapshotFileName(const QDateTime& when) const;

  // Selects the tile as a mouse press on it does: focus to the title bar, the viewer told.
  void ActivateTile();
  // Updates the menu's entries and opens it at the point (global coordinates).
  void ShowContextMenu(const QPoint& globalPos);
  // Enables and checks the entries as the tile's state allows.
  void pmIPCamPopup();
  void shr_pm_ViewChild_On_Click(QAction* sender);
  void shr_TitleBar_Btn_On_Click(QToolButton* sender);

  // What the commands of this tile's camera are built from.
  CameraCommandTarget CommandTarget() const;
  // The requests to this tile's camera, in the order they were given.
  CameraCommandQueue& CommandQueue() { return commands_; }
  // An ONVIF view's pan/tilt/zoom; none for a camera steered over HTTP.
  const std::shared_ptr<OnvifPtz>& OnvifSteering() const { return onvifPtz_; }

  void ApplyLanguage() override;

  QFrame* pnlTitleBar = nullptr;
  QLabel* shpConnectStatus = nullptr;
  QLabel* lblTitleBar = nullptr;
  QFrame* pnlTitleBarButtons = nullptr;
  QToolButton* btnFormClose = nullptr;
  QToolButton* btnFormMaximize = nullptr;
  Tlframe_IPCamViewer* frameIPCamViewer = nullptr;
  QLabel* lblStatusStrip = nullptr;
  QMenu* pmIPCam = nullptr;
  QAction* mnuRefreshPresets = nullptr;
  QMenu* mnuGotoPresetPosition = nullptr;
  QAction* mnuDummy = nullptr;
  QAction* mnuReconnect = nullptr;
  QAction* mnuDisconnect = nullptr;
  QAction* mnuStartCapture = nullptr;
  QAction* mnuStopCapture = nullptr;
  QAction* mnuPlayCapturedFootage = nullptr;
  QAction* mnuTimeline = nullptr;
  QAction* mnuSaveSnapshot = nullptr;
  QAction* mnuStretchImage = nullptr;
  QAction* mnuKeepAspectRatio = nullptr;
  QAction* mnuEmbedDateTime = nullptr;

 protected:
  void FormShow() override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTile();
  // The connection light, the title and the maximise and close buttons.
  void BuildTitleBar(QWidget* body);
  // The strip below the picture and the timer that refreshes it.
  void BuildStatusStrip(QWidget* body);
  // The context menu's entries, in the order they are shown.
  void BuildMenu();
  // Stores the picture's fit, as the user chose it in the menu, in the view's row, so that it
  // survives a layout change and a restart.
  void StorePictureFit();
  void SetLight(const QColor& color);
  void pnlTitleBarEnter();
  // Opens the menu where it last opened, with Go To Preset Position open on a fresh list.
  void ShowPresetList();
  void ShowNumberedTitle();
  void ShowMaximizeGlyph();
  bool WantsMainStream() const;
  // Runs the capture or snapshot that waited for the main stream's first picture.
  void StreamTick();
  void SaveSnapshotNow();

  QPointer<TformViewParent> notifyWindow_;
  int viewNumber_ = 0;
  int tileIndex_ = 0;
  bool selected_ = false;
  bool maximized_ = false;
  bool maximizing_ = false;
  QRect restoreBounds_;
  QColor lightColor_;
  QPoint lastPopupPos_;
  QPoint dragOffset_;
  bool dragging_ = false;
  TCameraViewRec viewRecord_;
  // The stream shown, the second stream's picture size once seen (until then it is taken to
  // be as large as the tile), and the command that wants the main stream's first picture.
  bool onSecond_ = false;
  QSize secondSize_;
  enum class FullSizeWish { None, Capture, Snapshot };
  FullSizeWish fullSizeWish_ = FullSizeWish::None;
  QTimer* streamTicker_ = nullptr;
  OnvifMoveWatch* moveWatch_ = nullptr;  // a child: finds an ONVIF camera that moved
  // An ONVIF view's pan/tilt/zoom, used only by the command queue's thread, one command at a
  // time; made with the view record.
  std::shared_ptr<OnvifPtz> onvifPtz_;
  CameraCommandQueue commands_;
  // Made with the tile's menus and frame, which they work on.
  std::unique_ptr<TilePresets> presets_;
  std::unique_ptr<TileCapture> capture_;
  // The counts at the strip's last step, and when the running recording began.
  std::uint64_t lastFrames_ = 0;
  std::uint64_t lastBytes_ = 0;
  std::chrono::steady_clock::time_point lastStep_{};
  std::chrono::steady_clock::time_point recordingSince_{};
  bool recordingSeen_ = false;
};

}  // namespace vistrelon
