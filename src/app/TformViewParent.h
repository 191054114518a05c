// The camera viewer window: the cameras of one view (a numbered selection of camera records) as
// up to sixteen tiles in a grid. It builds the tiles from the database, arranges them, keeps
// track of the selected one, opens the pan/tilt/zoom palette and the footage browser, and holds
// the capture settings that every tile reads when it starts a capture.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "data/camera/CameraDb.h"
#include "framework/Tlform_CXToolbar.h"
#include "services/SettingsTable.h"

class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;

namespace vistrelon {

class TformViewChild;

class TformViewParent : public Tlform_CXToolbar {
  Q_OBJECT

 public:
  explicit TformViewParent(QWidget* parent = nullptr);
  // Closes every tile first.
  ~TformViewParent() override;

  // Identity, settings and capture lists for the view whose number the text gives (1 when the
  // text is not a number).
  void Initialize(const std::string& numberText);

  // Rebuilds the tiles: count 1..kMaxViews tiles filled with the view's records in order, -1 as
  // many as there are records, 0 none. A tile whose view (same record, same address) stays
  // keeps its connection and capture and moves to the view's place; the others are made anew
  // and connected. When recordings would stop, the user is asked first; declined, nothing
  // changes. A failure to read the records is shown and leaves the tiles as they were.
  void ShowViews(int count);
  // ShowViews with the stored "ViewCount" (0 when there is none).
  void LoadViewCount();
  // Places the tiles in the grid that fits their number.
  void Arrange();
  // Selects the next (or previous) tile that exists, wrapping around.
  void SelectTile(bool forward);
  // Moves the tile at that position of the sorted tile list; other positions are ignored.
  void MoveTile(int position, int left, int top, int width, int height);
  // Whether an open window has that name (without regard to case).
  static bool IsFormNameUsed(const QString& name);

  // The cells of the grid for a number of tiles in a client area; empty for 0 or more than
  // kMaxViews.
  static std::vector<QRect> TileCells(int tiles, int width, int height);
  // Columns × rows for a number of tiles (0 × 0 when nothing is arranged).
  static QSize GridFor(int tiles);

  // F11: the whole screen for the viewer, and back to its window as it was.
  void ToggleFullScreen();

  // A tile asks to be closed (posted by its close button); selectNext 1 selects the next tile
  // afterwards.
  void WMDeleteViewChild(int selectNext, int tileIndex);
  // A tile was selected: all tiles lose the selection colour (the sender then takes it).
  void WMFormViewChildActivated(int viewNumber, int tileIndex);

  void shr_Action_On_Execute(QAction* sender) override;
  void GoToWindowClick(QAction* sender) override;
  void ApplyLanguage() override;
  // The Show Other edit was confirmed: 0..kMaxViews shows that many tiles.
  void mnuCameraShowOtherChange();

  // The tiles of this window in the order of their positions (their grid order).
  std::vector<TformViewChild*> Tiles() const;
  // The tile at that position, or none.
  TformViewChild* FindTile(int tileIndex) const;
  int ActiveIndex() const { return activeIndex_; }
  int ViewNumber() const { return viewNumber_; }
  const QString& PTZName() const { return ptzName_; }
  // Enables the palette's commands that the selected tile's camera takes.
  void SyncPalette(class TformPTZ* palette);
  bool AutoArrange() const { return autoArrange_; }
  bool SaveFormBounds() const { return saveFormBounds_; }

  QWidget* sbxViewParent = nullptr;

  QAction* actViewShowPTZControls = nullptr;
  QAction* actViewPlayCapturedFootage = nullptr;
  QAction* actViewTimeline = nullptr;
  // Each tile's strip of picture size, rate, bitrate and recording; stored per viewer.
  QAction* actViewShowTileStatus = nullptr;
  QAction* actCamera = nullptr;
  QAction* actCameraGoTo = nullptr;
  QAction* actCameraShowContextMenu = nullptr;
  QAction* actCameraConfigureView = nullptr;
  QAction* actCameraShowAllAvailable = nullptr;
  std::vector<QAction*> actCameraViews;  // 1x1, 2x1, 2x2, 3x2, 4x2, 3x3, 4x3, 4x4
  QAction* actCameraShowOther = nullptr;
  QAction* actCameraTile = nullptr;
  QAction* actCameraNext = nullptr;
  QAction* actCameraPrior = nullptr;
  QAction* actCameraConfigureCapture = nullptr;
  QAction* actCameraCaptureDriveSpec = nullptr;
  QAction* actCameraMaxFileSize = nullptr;
  QAction* actCameraMaxDuration = nullptr;
  QAction* actCameraFramesPerSecond = nullptr;
  QAction* actCameraContinuousCapture = nullptr;
  QAction* actCameraCodec = nullptr;

  QMenu* mnuCamera = nullptr;
  QMenu* mnuCameraGoTo = nullptr;
  QMenu* mnuCameraConfigureView = nullptr;
  QMenu* mnuCameraConfigureCapture = nullptr;
  QMenu* mnuCameraCaptureDriveSpec = nullptr;
  QMenu* mnuCameraMaxFileSize = nullptr;
  QMenu* mnuCameraMaxDuration = nullptr;
  QMenu* mnuCameraFramesPerSecond = nullptr;
  QMenu* mnuCameraCodec = nullptr;
  QLineEdit* edtCameraShowOther = nullptr;
  QActionGroup* mnuCameraListCaptureDriveSpec = nullptr;
  QActionGroup* mnuCameraListMaxFileSize = nullptr;
  QActionGroup* mnuCameraListMaxDuration = nullptr;
  QActionGroup* mnuCameraListFramesPerSecond = nullptr;
  // The capture codec: each entry's text says what it does, its data is what is stored.
  QActionGroup* mnuCameraListCodec = nullptr;
  // Below the drive choice, and in the window's status line: where recordings go and the room
  // left there.
  QAction* actCameraCaptureFolder = nullptr;
  QLabel* lblCaptureFolder = nullptr;

 protected:
  bool FormKeyDown(QKeyEvent* key) override;
  // With tiles recording, asks first; declined, the window stays open and everything goes on.
  bool FormCloseQuery() override;
  void FormDestroy() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's menus, tool bar, status line and the tiles' place, in these steps.
  void BuildWindow();
  void BuildStatusLine();
  void BuildViewMenu();
  void BuildCameraMenu();
  void BuildConfigureViewMenu();
  void BuildConfigureCaptureMenu();
  void BuildTileArea();
  void BuildCaptureLists();
  QAction* NewViewAction(QMenu* menu, const char* name, const char* design, const char* key,
                         bool newGroup);
  // Entries shown as they are stored, or, with captionKeys, as the translations of those keys
  // (one per entry).
  QActionGroup* NewCaptureList(QMenu* menu, const char* name,
                               const std::vector<std::string>& entries,
                               const SettingKey& settingKey,
                               const std::vector<const char*>& captionKeys = {});
  void SelectStored(QActionGroup* list, const std::string& stored);
  void CaptureListChosen(QActionGroup* list, const SettingKey& settingKey);
  void RebuildGoTo();
  // Shows where recordings go now and the free space there.
  void ShowCaptureFolder();
  void CloseAllTiles();
  TformViewChild* SelectedTile() const;
  std::string SettingsSection() const;

  // The tiles by position; a closed tile leaves its place empty.
  std::array<QPointer<TformViewChild>, kMaxViews> tiles_;
  int viewNumber_ = 1;
  int activeIndex_ = -1;
  bool autoArrange_ = true;
  bool saveFormBounds_ = false;
  bool closingTiles_ = false;
  bool maximizedBeforeFullScreen_ = false;
  QString ptzName_;
};

// Opens the viewer window of the view, or activates the open one; notify is told when the
// viewer changed shared data. Failures are shown ("ShowForm_ViewParent exception: ...").
TformViewParent* ShowForm_ViewParent(Tlform* notify, int viewNumber);

// A view was just added to viewer viewNumber. When the viewer's layout showed every view it
// had, it grows to the smallest layout that shows the new one as well (an open viewer shows it
// at once); a layout the user chose to show fewer views stays.
void MakeRoomForNewView(int viewNumber);

}  // namespace vistrelon
