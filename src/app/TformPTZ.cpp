/*
 * Builds the pan, tilt and zoom palette, a framed panel that lives inside a viewer window and is
 * dragged by its own title bar within that window. The buttons, the clickable direction pad and
 * the raw command box all end in BroadcastCommand. BroadcastCommand queues the command to every
 * open viewer tile. The pad is drawn once into an image, and a click counts only on its black or
 * grey pixels; the cell it falls in picks the move code. EnableCommands switches each control by
 * what the camera supports, and an accepted close records the palette as hidden.
 */
#include "app/TformPTZ.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "app/TformViewChild.h"
#include "framework/FormUtilities.h"
#include "net/CameraCommands.h"
#include "services/AppSettings.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// The pad is 75 pixels square, split into a 3 x 3 grid of 25-pixel cells.
constexpr int kPadSize = 75;
constexpr int kCell = 25;
// These two colours alone mark the active pad pixels. The background, ring and fill are drawn in
// other colours, so they never react.
const QRgb kPadBlack = qRgb(0, 0, 0);
const QRgb kPadGrey = qRgb(0x80, 0x80, 0x80);

// The move sub-codes of the pad's cells, row by row.
constexpr int kPadCodes[3][3] = {{MOVE_UPLEFT, MOVE_UP, MOVE_UPRIGHT},
                                 {MOVE_LEFT, MOVE_HOME, MOVE_RIGHT},
                                 {MOVE_DOWNLEFT, MOVE_DOWN, MOVE_DOWNRIGHT}};

}  // namespace

TformPTZ::TformPTZ(QWidget* parent) : Tlform(parent) {
  // A panel inside the viewer window, without a frame of the window system's own.
  setWindowFlags(Qt::Widget);
  setWindowTitle(QString());
  SetMinMaxPercent(0, 0, 0, 0);
  setMinimumSize(0, 0);
  // The pad is drawn before the palette is built, because the position label shows it.
  padPicture_ = DrawPad();
  BuildPalette();
  // The buttons are made with their object names as text, so the translated texts are set at once.
  ApplyLanguage();
}

QImage TformPTZ::DrawPad() {
  QImage pad(kPadSize, kPadSize, QImage::Format_RGB32);
  // The background and the ring are colours the pad does not react to.
  pad.fill(QColor(222, 226, 232));
  QPainter p(&pad);
  // Antialiasing stays off so every arrow pixel is exactly black or grey, as IsPadActive requires.
  // Blended edge pixels would count as inactive.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(170, 178, 190), 1));
  p.setBrush(QColor(238, 241, 245));
  p.drawEllipse(QRect(2, 2, kPadSize - 5, kPadSize - 5));
  p.setPen(Qt::NoPen);

  // Arrows of the four main directions in black, the diagonals in grey; home a black disc.
  const auto cellPolygon = [](int column, int row, std::initializer_list<QPoint> points) {
    QPolygon polygon;
    for (const QPoint& point : points) polygon << point + QPoint(column * kCell, row * kCell);
    return polygon;
  };
  p.setBrush(QColor::fromRgb(kPadBlack));
  p.drawPolygon(cellPolygon(1, 0, {{12, 5}, {20, 18}, {4, 18}}));  // up
  p.drawPolygon(cellPolygon(1, 2, {{12, 19}, {20, 6}, {4, 6}}));   // down
  p.drawPolygon(cellPolygon(0, 1, {{5, 12}, {18, 4}, {18, 20}}));  // left
  p.drawPolygon(cellPolygon(2, 1, {{19, 12}, {6, 4}, {6, 20}}));   // right
  // The home disc spans 31 to 43 in both directions, inside the centre cell.
  p.drawEllipse(QRect(kCell + 6, kCell + 6, 13, 13));              // home
  p.setBrush(QColor::fromRgb(kPadGrey));
  p.drawPolygon(cellPolygon(0, 0, {{6, 6}, {20, 9}, {9, 20}}));    // up-left
  p.drawPolygon(cellPolygon(2, 0, {{18, 6}, {4, 9}, {15, 20}}));   // up-right
  p.drawPolygon(cellPolygon(0, 2, {{6, 18}, {9, 4}, {20, 15}}));   // down-left
  p.drawPolygon(cellPolygon(2, 2, {{18, 18}, {15, 4}, {4, 15}}));  // down-right
  return pad;
}

void TformPTZ::BuildPalette() {
  resize(348, 159);
  pnlPTZBody = new QFrame(this);
  pnlPTZBody->setObjectName("pnlPTZBody");
  pnlPTZBody->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlPTZBody->setLineWidth(2);
  pnlPTZBody->setAutoFillBackground(true);
  setCentralWidget(pnlPTZBody);

  pnlTitleBar = new QFrame(pnlPTZBody);
  pnlTitleBar->setObjectName("pnlTitleBar");
  pnlTitleBar->setGeometry(4, 4, 340, 22);
  pnlTitleBar->setAutoFillBackground(true);
  QPalette caption = pnlTitleBar->palette();
  // The title bar takes the highlight colours so it reads as a caption.
  caption.setColor(QPalette::Window, palette().color(QPalette::Highlight));
  caption.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
  pnlTitleBar->setPalette(caption);
  auto* title = new QHBoxLayout(pnlTitleBar);
  title->setContentsMargins(2, 1, 2, 1);
  lblTitle = new QLabel("@Pan, Tilt, Zoom", pnlTitleBar);
  lblTitle->setObjectName("lblTitle");
  btnFormClose = new QToolButton(pnlTitleBar);
  btnFormClose->setObjectName("btnFormClose");
  btnFormClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  btnFormClose->setFixedSize(16, 16);
  btnFormClose->setAutoRaise(true);
  btnFormClose->setFocusPolicy(Qt::NoFocus);
  title->addWidget(lblTitle, 1);
  title->addWidget(btnFormClose);
  connect(btnFormClose, &QToolButton::clicked, this, [this] { close(); });
  // Filtering both the bar and its label lets a drag start on either of them.
  pnlTitleBar->installEventFilter(this);
  lblTitle->installEventFilter(this);

  struct ButtonPlace {
    QPushButton** button;
    const char* name;
    int x, y;
  };
  // The left column is at x 9 and the right at x 135. The rows are 22 pixels apart, starting at y
  // 35.
  const ButtonPlace places[] = {
      {&btnPanLeft, "btnPanLeft", 9, 35}, {&btnPanRight, "btnPanRight", 135, 35},
      {&btnTiltUp, "btnTiltUp", 9, 57},   {&btnTiltDown, "btnTiltDown", 135, 57},
      {&btnZoomIn, "btnZoomIn", 9, 79},   {&btnZoomOut, "btnZoomOut", 135, 79}};
  for (const auto& place : places) {
    auto* button = new QPushButton(QString::fromLatin1(place.name), pnlPTZBody);
    button->setObjectName(QString::fromLatin1(place.name));
    button->setGeometry(place.x, place.y, 125, 21);
    button->setFocusPolicy(Qt::NoFocus);
    // The button is captured so that one handler can tell which button was clicked.
    connect(button, &QPushButton::clicked, this, [this, button] { shr_btn_On_Click(button); });
    *place.button = button;
  }

  imgCameraPosition = new QLabel(pnlPTZBody);
  imgCameraPosition->setObjectName("imgCameraPosition");
  imgCameraPosition->setGeometry(263, 31, kPadSize, kPadSize);
  imgCameraPosition->setPixmap(QPixmap::fromImage(padPicture_));
  // Mouse tracking lets moves without a pressed button reach the filter, so the cursor can change
  // over active pixels.
  imgCameraPosition->setMouseTracking(true);
  imgCameraPosition->installEventFilter(this);

  lblCommand = new QLabel("@Command (ex: cgi-bin/auxoutput?aux=0)", pnlPTZBody);
  lblCommand->setObjectName("lblCommand");
  lblCommand->setGeometry(9, 107, 330, 21);
  lblCommand->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edtCommand = new QLineEdit(pnlPTZBody);
  edtCommand->setObjectName("edtCommand");
  edtCommand->setGeometry(9, 129, 330, 21);
  connect(edtCommand, &QLineEdit::returnPressed, this, &TformPTZ::edtCommandEnter);
}

void TformPTZ::ApplyLanguage() {
  Tlform::ApplyLanguage();
  lblTitle->setText(" " + TranslateQ("CAP_PAN_TILT_ZOOM"));
  btnPanLeft->setText(TranslateQ("PAN_LEFT"));
  btnPanRight->setText(TranslateQ("PAN_RIGHT"));
  btnTiltUp->setText(TranslateQ("TILT_UP"));
  btnTiltDown->setText(TranslateQ("TILT_DOWN"));
  btnZoomIn->setText(TranslateQ("ZOOM_IN"));
  btnZoomOut->setText(TranslateQ("ZOOM_OUT"));
  lblCommand->setText(TranslateQ("COMMAND_MASK"));
}

void TformPTZ::FormShow() {
  KeepPosition();
  Tlform::FormShow();
}

void TformPTZ::BroadcastCommand(int code, const std::string& text, long argument) {
  // From the last window to the first; every window gets its own copy of the command.
  for (std::size_t i = Tlform::OpenForms().size(); i-- > 0;) {
    const auto forms = Tlform::OpenForms();
    if (i >= forms.size()) continue;
    auto* tile = qobject_cast<TformViewChild*>(forms[i]);
    if (!tile) continue;
    QPointer<TformViewChild> target(tile);
    QMetaObject::invokeMethod(
        tile,
        [target, code, text, argument] {
          if (target) target->WMCameraCommand(code, text, argument);
        },
        Qt::QueuedConnection);
  }
}

int TformPTZ::PadCell(int x, int y) {
  // A point outside the pad gives 0, which the caller treats as no move. For example, (40,60) is
  // column 1, row 2, which is MOVE_DOWN.
  if (x < 0 || y < 0 || x >= kPadSize || y >= kPadSize) return 0;
  return kPadCodes[y / kCell][x / kCell];
}

bool TformPTZ::IsPadActive(int x, int y) const {
  // A point outside the image is inactive. The alpha byte is masked off before the colours are
  // compared.
  if (!padPicture_.valid(x, y)) return false;
  const QRgb colour = padPicture_.pixel(x, y) & 0xFFFFFF;
  return colour == (kPadBlack & 0xFFFFFF) || colour == (kPadGrey & 0xFFFFFF);
}

void TformPTZ::EnableCommands(const PaletteCommands& commands) {
  btnPanLeft->setEnabled(commands.pan);
  btnPanRight->setEnabled(commands.pan);
  btnTiltUp->setEnabled(commands.tilt);
  btnTiltDown->setEnabled(commands.tilt);
  btnZoomIn->setEnabled(commands.zoom);
  btnZoomOut->setEnabled(commands.zoom);
  // The pad follows the move flag alone, and the command box follows raw.
  imgCameraPosition->setEnabled(commands.move);
  edtCommand->setEnabled(commands.raw);
}

void TformPTZ::imgCameraPositionMouseDown(Qt::MouseButton button, int x, int y) {
  // Only a left press on an enabled pad that hits a black or grey pixel sends anything.
  if (button != Qt::LeftButton || !imgCameraPosition->isEnabled() || !IsPadActive(x, y)) return;
  const int code = PadCell(x, y);
  // The move code travels as text, with 0 as the argument.
  if (code != 0) BroadcastCommand(CC_MOVE, std::to_string(code), 0);
}

void TformPTZ::shr_btn_On_Click(QPushButton* sender) {
  // The argument gives the direction: 1 for right, up and in, and 0 for the opposite way.
  if (sender == btnPanRight || sender == btnPanLeft)
    BroadcastCommand(CC_PAN, "PTZ_PAN", sender == btnPanRight ? 1 : 0);
  else if (sender == btnTiltUp || sender == btnTiltDown)
    BroadcastCommand(CC_TILT, "PTZ_TILT", sender == btnTiltUp ? 1 : 0);
  else if (sender == btnZoomIn || sender == btnZoomOut)
    BroadcastCommand(CC_ZOOM, "PTZ_ZOOM", sender == btnZoomIn ? 1 : 0);
}

void TformPTZ::edtCommandEnter() {
  // The trimmed text, empty or not, is written back to the box and broadcast.
  const std::string text = Trim(S(edtCommand->text()));
  edtCommand->setText(Q(text));
  BroadcastCommand(CC_RAW, text, 0);
}

void TformPTZ::closeEvent(QCloseEvent* event) {
  Tlform::closeEvent(event);
  // Only an accepted close records the palette as hidden, under the palette's name. ShowForm_PTZ
  // records it as shown.
  if (event->isAccepted()) WriteSetting(S(objectName()), setting::kShowFormPTZ, "0");
}

bool TformPTZ::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgCameraPosition) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      imgCameraPositionMouseDown(mouse->button(), at.x(), at.y());
      // The press is consumed here and goes no further.
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
      imgCameraPosition->setCursor(IsPadActive(at.x(), at.y()) ? Qt::PointingHandCursor
                                                               : Qt::ArrowCursor);
    }
  } else if (watched == pnlTitleBar || watched == lblTitle) {
    // Dragging by the title bar moves the palette inside its viewer.
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress) {
      dragging_ = true;
      // The offset between the mouse and the palette's top-left corner. It is kept so the palette
      // does not jump under the cursor while it is dragged.
      dragOffset_ = mouse->globalPosition().toPoint() - mapToGlobal(QPoint(0, 0));
      raise();
      return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_ && parentWidget()) {
      QPoint to = parentWidget()->mapFromGlobal(mouse->globalPosition().toPoint() - dragOffset_);
      // The position is clamped so the palette stays inside its viewer. When the palette is wider
      // or taller than the viewer, max(0, ...) pins it at 0.
      to.setX(std::clamp(to.x(), 0, std::max(0, parentWidget()->width() - width())));
      to.setY(std::clamp(to.y(), 0, std::max(0, parentWidget()->height() - height())));
      move(to);
      return true;
    }
    // The release is not consumed and passes on to the base filter.
    if (event->type() == QEvent::MouseButtonRelease) dragging_ = false;
  }
  return Tlform::eventFilter(watched, event);
}

TformPTZ* ShowForm_PTZ(QWidget* viewer, const QString& name) {
  for (Tlform* form : Tlform::OpenForms()) {
    // Names are compared without case. A form of that name that is not a palette is passed over.
    if (form->objectName().compare(name, Qt::CaseInsensitive) != 0) continue;
    if (auto* palette = qobject_cast<TformPTZ*>(form)) {
      palette->show();
      palette->raise();
      return palette;
    }
  }
  // A QPointer, so the catch deletes the palette only while it still exists.
  QPointer<TformPTZ> palette;
  try {
    palette = new TformPTZ(viewer);
    palette->setObjectName(name);
    WriteSetting(S(name), setting::kShowFormPTZ, "1");
    palette->KeepPosition();
    palette->move(100, 100);
    palette->show();
    palette->raise();
    return palette;
  } catch (...) {
    // A palette that cannot be made is left out silently: its viewer works without it.
    if (palette) delete palette.data();
    return nullptr;
  }
}

}  // namespace vistrelon
