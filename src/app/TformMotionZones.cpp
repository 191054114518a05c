/*
 * Lets the operator paint the ignored motion cells over a single frame from the view's camera. The
 * constructor builds a session with reconnecting turned off. The first showing asks it to connect
 * once, and the first non-empty frame is copied into the grid before a queued call disconnects the
 * session. A missing address, a failed connect or a disconnect before any frame puts the
 * no-picture note on the grid. noAnswer_ keeps that note across changes of language.
 */
#include "app/TformMotionZones.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/MotionZoneGrid.h"
#include "framework/FormUtilities.h"
#include "framework/QtOwnerThread.h"
#include "shared/SessionSettings.h"

namespace vistrelon {

namespace {

// The image first wraps the frame's buffer without copying, and copy() then gives it its own
// pixels, so it stays valid after the session reuses the buffer. 32-bit BGRX becomes RGB32, and
// any other format is read as 24-bit BGR.
QImage CopyOf(const Image& picture) {
  const QImage::Format format =
      picture.format == PixelFormat::kBgrx32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
  return QImage(picture.pixels.data(), picture.width, picture.height, picture.stride, format)
      .copy();
}

}  // namespace

TformMotionZones::TformMotionZones(QWidget* parent, const std::string& zones,
                                   const std::string& url)
    : Tlform(parent), url_(url), owner_(QtOwnerThread::Create()) {
  setObjectName("formMotionZones");
  SetMinMaxPercent(0, 0, 0, 0);
  EnableEscapeClose();
  // One picture is all it needs: a camera that drops is not tried again.
  CameraSession::Options options = LoadSessionOptions();
  options.autoReconnect = false;
  // The cast picks the listener base, which is private, so only this class can hand itself to the
  // session.
  session_ =
      std::make_unique<CameraSession>(owner_, options, static_cast<CameraSession::Listener*>(this));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(6, 6, 6, 6);
  lblHint = new QLabel(central);
  lblHint->setObjectName("lblHint");
  lblHint->setWordWrap(true);
  layout->addWidget(lblHint);
  frameZones = new MotionZoneGrid(central);
  frameZones->setObjectName("frameZones");
  frameZones->SetZones(zones);
  layout->addWidget(frameZones, 1);

  auto* buttons = new QHBoxLayout();
  // Every button is made the same way: not auto-default and at least 100 pixels wide.
  const auto button = [&](const char* name) {
    auto* b = new QPushButton(central);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(100);
    return b;
  };
  btnClearAll = button("btnClearAll");
  btnInvert = button("btnInvert");
  btnOK = button("btnOK");
  btnCancel = button("btnCancel");
  buttons->addWidget(btnClearAll);
  buttons->addWidget(btnInvert);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  setCentralWidget(central);

  connect(btnClearAll, &QPushButton::clicked, frameZones, &MotionZoneGrid::ClearAll);
  connect(btnInvert, &QPushButton::clicked, frameZones, &MotionZoneGrid::Invert);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // The cells are emitted before the result is set and the window closes, so a receiver gets
    // them while the dialog still exists.
    emit ZonesAccepted(QString::fromStdString(frameZones->Zones()));
    SetModalResult(mrOK);
    close();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    SetModalResult(mrCancel);
    close();
  });
  resize(720, 470);
}

TformMotionZones::~TformMotionZones() {
  // The reader ends here, and nothing it says reaches a dialog that is going.
  session_.reset();
}

const std::string& TformMotionZones::Zones() const {
  return frameZones->Zones();
}

void TformMotionZones::FormShow() {
  Tlform::FormShow();
  FetchPicture();
}

void TformMotionZones::FetchPicture() {
  // Only the first showing asks for a picture; later showings keep whatever the grid holds.
  if (fetchStarted_) return;
  fetchStarted_ = true;
  std::string error;
  // An empty address never reaches the session and goes straight to the no-picture note.
  if (url_.empty() || !session_->Reconnect(url_, error)) ShowNoAnswer();
}

void TformMotionZones::ShowNoAnswer() {
  noAnswer_ = true;
  frameZones->SetNote(TranslateQ("MOTION_ZONES_NO_PICTURE"));
}

void TformMotionZones::OnPicture(Image& picture) {
  // Once a picture is shown, later frames are dropped, and so are empty ones.
  if (frameZones->HasPicture() || picture.Empty()) return;
  frameZones->SetPicture(CopyOf(picture));
  // Not from inside the hand-over: the reader waits for this call to return before it can end.
  QTimer::singleShot(0, this, [this] { session_->Disconnect(); });
}

void TformMotionZones::OnStatus(SessionStatus status) {
  // A disconnect after the picture, including the one OnPicture asks for, leaves the picture in
  // place.
  if (status == SessionStatus::Disconnected && !frameZones->HasPicture()) ShowNoAnswer();
}

void TformMotionZones::ApplyLanguage() {
  Tlform::ApplyLanguage();
  setWindowTitle(TranslateQ("MOTION_ZONES_CAPTION"));
  lblHint->setText(TranslateQ("MOTION_ZONES_HINT"));
  btnClearAll->setText(TranslateQ("MOTION_ZONES_CLEAR"));
  btnInvert->setText(TranslateQ("MOTION_ZONES_INVERT"));
  btnOK->setText(TranslateQ("~OK"));
  btnCancel->setText(TranslateQ("~CANCEL"));
  // The note is chosen again from noAnswer_, so after a change of language it still says loading
  // or no picture, as before.
  frameZones->SetNote(TranslateQ(noAnswer_ ? "MOTION_ZONES_NO_PICTURE" : "MOTION_ZONES_LOADING"));
}

}  // namespace vistrelon
