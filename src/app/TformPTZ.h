// The pan/tilt/zoom palette: a small panel floating inside its viewer window. Its buttons, its
// direction pad and its command line broadcast camera commands to every open window; the
// selected tile of each viewer executes them.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <string>

#include "framework/Tlform.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vistrelon {

// The commands a camera takes from the palette: those its model (or its ONVIF PTZ service) has.
struct PaletteCommands {
  bool pan = true;
  bool tilt = true;
  bool zoom = true;
  bool move = true;  // the direction pad
  bool raw = true;   // the command line
};

class TformPTZ : public Tlform {
  Q_OBJECT

 public:
  explicit TformPTZ(QWidget* parent = nullptr);

  // Posts the command to every open window; only camera tiles act on it.
  static void BroadcastCommand(int code, const std::string& text, long argument);

  // The move sub-code of a pad position (8 up-left .. 11 down-right), 0 outside the pad.
  static int PadCell(int x, int y);
  // The pad's picture: black and 0x808080 grey shapes are the active parts.
  const QImage& PadPicture() const { return padPicture_; }
  // Whether the pad reacts at that point of its picture.
  bool IsPadActive(int x, int y) const;

  // The pad was pressed at (x, y) of its picture.
  void imgCameraPositionMouseDown(Qt::MouseButton button, int x, int y);
  void shr_btn_On_Click(QPushButton* sender);
  // Enter in the command line: the trimmed text goes out as a raw command.
  void edtCommandEnter();
  // Enables the buttons, the pad and the command line of the commands the selected tile's
  // camera takes; the others are greyed, as they would do nothing.
  void EnableCommands(const PaletteCommands& commands);
  // Answers whether the palette is shown.
  bool IsPaletteVisible() const { return isVisible(); }

  void ApplyLanguage() override;

  QFrame* pnlPTZBody = nullptr;
  QFrame* pnlTitleBar = nullptr;
  QLabel* lblTitle = nullptr;
  QToolButton* btnFormClose = nullptr;
  QPushButton* btnPanLeft = nullptr;
  QPushButton* btnPanRight = nullptr;
  QPushButton* btnTiltUp = nullptr;
  QPushButton* btnTiltDown = nullptr;
  QPushButton* btnZoomIn = nullptr;
  QPushButton* btnZoomOut = nullptr;
  QLabel* imgCameraPosition = nullptr;
  QLabel* lblCommand = nullptr;
  QLineEdit* edtCommand = nullptr;

 protected:
  void FormShow() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPalette();
  static QImage DrawPad();

  QImage padPicture_;
  bool dragging_ = false;
  QPoint dragOffset_;
};

// Opens the palette of that name inside the viewer window, or brings the open one forward.
// Remembers in the palette's settings section that it is open.
TformPTZ* ShowForm_PTZ(QWidget* viewer, const QString& name);

}  // namespace vistrelon
