/*
 * Plays a sequence of capture files in a window with a picture area, a position slider, play, step
 * and speed controls, snapshot and full-screen buttons, and lines for time and notes. A Playback
 * worker, created with a QtOwnerThread, does the reading and calls back through the
 * PlaybackListener methods: PlaybackPicture for each frame, PlaybackWaiting when nothing exists
 * until a later moment, and PlaybackEnded at the end, with any file problems. Slider positions are
 * milliseconds after the earliest file start, so seeking adds firstUtcMs_ back. The
 * sliderFromPicture_ flag keeps frame updates from being read back as seeks. The playback must be
 * reset before the window's widgets are destroyed.
 */
#include "app/TformPlayer.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <limits>

#include "engine/codec/JpegCodec.h"
#include "engine/play/CaptureReader.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/QtOwnerThread.h"
#include "services/AppPaths.h"
#include "services/Language.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

constexpr const char* kFormName = "formPlayer";
// The speed menu's choices in order; index 2 is normal speed.
const double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};

// "1 h 2 min 3 s", "2 min 3 s", "3 s".
std::string SpanText(std::int64_t ms) {
  // Rounds to the nearest second: 3,723,400 ms gives 3723 s, then 1 h, 62 % 60 = 2 min and 3 s,
  // read as "1 h 2 min 3 s". At a whole hour the minutes show as "0 min".
  const std::int64_t s = (ms + 500) / 1000;
  std::string text;
  if (s >= 3600) text += std::to_string(s / 3600) + " h ";
  if (s >= 60) text += std::to_string(s / 60 % 60) + " min ";
  return text + std::to_string(s % 60) + " s";
}

std::string ClockText(std::int64_t ms) {
  return LocalTimeText(ms, "%H:%M:%S");
}

}  // namespace

PlayerPicture::PlayerPicture(QWidget* parent) : QWidget(parent) {
  setObjectName("picPlayer");
  setMinimumSize(160, 120);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayerPicture::SetPicture(const Image& picture) {
  // An empty image is ignored, so the previous picture stays on screen.
  if (picture.Empty()) return;
  // A copy: the worker reuses its picture's memory for the next frame.
  picture_ =
      QImage(picture.pixels.data(), picture.width, picture.height, picture.stride,
             picture.format == PixelFormat::kBgrx32 ? QImage::Format_RGB32 : QImage::Format_BGR888)
          .copy();
  update();
}

void PlayerPicture::Clear() {
  picture_ = QImage();
  update();
}

void PlayerPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (picture_.isNull()) return;
  // Letterboxed: a 640 by 480 picture in an 800 by 400 area scales to 533 by 400 and starts at x =
  // 133.
  const QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

TformPlayer::TformPlayer(std::vector<SequenceFile> files, std::int64_t startUtcMs, QWidget* parent)
    : Tlform(parent), files_(std::move(files)), owner_(QtOwnerThread::Create()) {
  setObjectName(kFormName);
  setAttribute(Qt::WA_DeleteOnClose);
  for (const SequenceFile& f : files_) {
    // A firstUtcMs_ of 0 counts as unset, so the first file's start seeds the minimum.
    firstUtcMs_ = firstUtcMs_ == 0 ? f.startUtcMs : std::min(firstUtcMs_, f.startUtcMs);
    lastUtcMs_ = std::max(lastUtcMs_, f.endUtcMs);
  }

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  lblCamera_ = new QLabel(central);
  lblCamera_->setObjectName("lblCamera");
  lblCamera_->setAlignment(Qt::AlignCenter);
  QFont bold = lblCamera_->font();
  bold.setBold(true);
  lblCamera_->setFont(bold);
  lblCamera_->hide();
  layout->addWidget(lblCamera_);
  picture_ = new PlayerPicture(central);
  layout->addWidget(picture_, 1);

  pnlControls_ = new QWidget(central);
  pnlControls_->setObjectName("pnlControls");
  auto* controls = new QVBoxLayout(pnlControls_);
  controls->setContentsMargins(6, 4, 6, 4);
  sldPosition_ = new QSlider(Qt::Horizontal, pnlControls_);
  sldPosition_->setObjectName("sldPosition");
  // The slider spans first to last in milliseconds, clamped to what an int holds, about 24.8 days.
  sldPosition_->setRange(0, static_cast<int>(std::clamp<std::int64_t>(
                                lastUtcMs_ - firstUtcMs_, 0, std::numeric_limits<int>::max())));
  controls->addWidget(sldPosition_);
  auto* row = new QHBoxLayout;
  controls->addLayout(row);
  auto button = [&](const char* name, Glyph glyph) {
    auto* b = new QToolButton(pnlControls_);
    b->setObjectName(name);
    b->setIcon(CommandIcon(glyph));
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
    return b;
  };
  btnBack_ = button("btnBack", Glyph::Prior);
  btnPlay_ = button("btnPlay", Glyph::FilmStrip);
  btnForward_ = button("btnForward", Glyph::Next);
  cmbSpeed_ = new QComboBox(pnlControls_);
  cmbSpeed_->setObjectName("cmbSpeed");
  cmbSpeed_->setFocusPolicy(Qt::NoFocus);
  for (double s : kSpeeds)
    cmbSpeed_->addItem(s == 0.25  ? QString::fromUtf8("\u00bcx")
                       : s == 0.5 ? QString::fromUtf8("\u00bdx")
                                  : QString::number(s) + "x",
                       s);
  // Starts at 1x, the third entry of kSpeeds.
  cmbSpeed_->setCurrentIndex(2);
  row->addWidget(cmbSpeed_);
  row->addStretch(1);
  btnSnapshot_ = button("btnSnapshot", Glyph::Camera);
  btnFullScreen_ = button("btnFullScreen", Glyph::FilmStrip);
  // The time and the note on a line of their own, the note wrapped: players side by side in
  // the timeline are narrow, and a note about a damaged file is long.
  auto* info = new QHBoxLayout;
  controls->addLayout(info);
  lblTime_ = new QLabel(pnlControls_);
  lblTime_->setObjectName("lblTime");
  info->addWidget(lblTime_);
  lblNote_ = new QLabel(pnlControls_);
  lblNote_->setObjectName("lblNote");
  lblNote_->setWordWrap(true);
  lblNote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  info->addWidget(lblNote_, 1);
  layout->addWidget(pnlControls_);
  setCentralWidget(central);

  connect(btnPlay_, &QToolButton::clicked, this, [this] { TogglePlay(); });
  connect(btnBack_, &QToolButton::clicked, this, [this] { Step(-1); });
  connect(btnForward_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(btnSnapshot_, &QToolButton::clicked, this, [this] { DoSaveSnapshot(); });
  connect(btnFullScreen_, &QToolButton::clicked, this, [this] { ToggleFullScreen(); });
  connect(cmbSpeed_, &QComboBox::currentIndexChanged, this,
          [this](int) { SetSpeed(cmbSpeed_->currentData().toDouble()); });
  connect(sldPosition_, &QSlider::valueChanged, this, [this](int value) {
    // Only user moves seek; moves made while a frame is shown are skipped through
    // sliderFromPicture_.
    if (!sliderFromPicture_) SeekTo(firstUtcMs_ + value);
  });

  PlaybackListener& listener = *this;
  playback_ = std::make_unique<Playback>(*owner_, listener, files_);
  playback_->SetPictureFormat(0, 0, PixelFormat::kBgr24);
  // A start of 0 or less means play from the earliest file.
  playback_->Seek(startUtcMs > 0 ? startUtcMs : firstUtcMs_);
  UpdateButtons();
}

TformPlayer::~TformPlayer() {
  // The worker stops before the window's parts go: nothing is told after this.
  playback_.reset();
}

void TformPlayer::FormDestroy() {
  // Resetting an already empty pointer does nothing, so the destructor's reset after this one is
  // harmless.
  playback_.reset();
  Tlform::FormDestroy();
}

void TformPlayer::ApplyLanguage() {
  Tlform::ApplyLanguage();
  SetCaptions(TranslateQ("PLAYER_CAPTION"), QString());
  btnBack_->setToolTip(TranslateQ("PLAYER_PREVIOUS_FRAME"));
  btnForward_->setToolTip(TranslateQ("PLAYER_NEXT_FRAME"));
  btnSnapshot_->setToolTip(TranslateQ("CAMERA_SAVE_SNAPSHOT"));
  btnFullScreen_->setToolTip(TranslateQ("PLAYER_FULL_SCREEN"));
  UpdateButtons();
}

void TformPlayer::UpdateButtons() {
  const bool playing = IsPlaying();
  btnPlay_->setText(TranslateQ(playing ? "PLAYER_PAUSE" : "PLAYER_PLAY"));
  btnPlay_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  btnPlay_->setToolTip(btnPlay_->text());
}

void TformPlayer::TogglePlay() {
  if (!playback_) return;
  if (playback_->Playing()) {
    playback_->Pause();
  } else {
    // After the end, Play starts again from the first moment.
    if (ended_) playback_->Seek(firstUtcMs_);
    ended_ = false;
    lblNote_->clear();
    // The speed comes from the menu, so a speed picked while paused takes effect here.
    playback_->Play(cmbSpeed_->currentData().toDouble());
  }
  UpdateButtons();
}

void TformPlayer::SetSpeed(double speed) {
  const auto at = std::find(std::begin(kSpeeds), std::end(kSpeeds), speed);
  // When the menu itself made the change its index already matches, so setting it cannot start a
  // loop; only exact kSpeeds values move the menu.
  if (at != std::end(kSpeeds) && cmbSpeed_->currentIndex() != at - std::begin(kSpeeds))
    cmbSpeed_->setCurrentIndex(static_cast<int>(at - std::begin(kSpeeds)));
  // While paused the worker is not told; TogglePlay reads the menu when play resumes.
  if (playback_ && playback_->Playing()) playback_->Play(speed);
}

void TformPlayer::Step(int direction) {
  if (!playback_) return;
  playback_->Step(direction);
  UpdateButtons();
}

void TformPlayer::SeekTo(std::int64_t utcMs) {
  if (!playback_) return;
  ended_ = false;
  playback_->Seek(utcMs);
}

void TformPlayer::SetSkipGaps(bool skip) {
  if (playback_) playback_->SetSkipGaps(skip);
}

void TformPlayer::ToggleFullScreen() {
  if (isFullScreen()) {
    showNormal();
    // The controls are shown again whenever full screen is left.
    pnlControls_->show();
  } else {
    showFullScreen();
  }
}

void TformPlayer::DoSaveSnapshot() {
  // Returns at once when nothing is shown, including during a wait, so the zero that
  // PlaybackWaiting stores in shownUtcMs_ never names a file.
  if (picture_->Picture().isNull()) return;
  std::string error;
  const std::string folder = SetTrailingBackslash(true, ApplicationHome()) + "SnapShot/";
  DirectoryCreate(folder, error);
  // A folder error is dropped, so the save's error is the only one reported.
  error.clear();
  // Named by the moment of the picture, so that it says when it was recorded.
  const std::string base =
      folder + "Player-SnapShot-" + LocalTimeText(shownUtcMs_, "%Y%m%d-%H%M%S");
  std::string file = base + ".jpg";
  // Existing names are numbered on: base.jpg, then base-2.jpg, base-3.jpg.
  for (int n = 2; std::filesystem::exists(file); ++n)
    file = base + "-" + std::to_string(n) + ".jpg";
  const QImage rgb = picture_->Picture().convertToFormat(QImage::Format_BGR888);
  Image image;
  image.Allocate(rgb.width(), rgb.height());
  // Row by row, width × 3 bytes each, because a QImage scanline may carry padding after the
  // pixels.
  for (int y = 0; y < rgb.height(); ++y)
    std::copy_n(rgb.constScanLine(y), rgb.width() * 3, image.Row(y));
  if (!SaveSnapshot(image, file, error)) {
    DisplayMsg(error, true);
    return;
  }
  DisplayMsg(Translate("SNAPSHOT_SAVED_SUCCESSFULLY") + "\r\n\r\n" + file, false);
}

QString TformPlayer::TimeText() const {
  return lblTime_->text();
}

QString TformPlayer::NoteText() const {
  return lblNote_->text();
}

bool TformPlayer::FormKeyDown(QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Space:
      TogglePlay();
      return true;
    case Qt::Key_Left:
      Step(-1);
      return true;
    case Qt::Key_Right:
      Step(1);
      return true;
    case Qt::Key_F11:
      ToggleFullScreen();
      return true;
    case Qt::Key_Escape:
      // Escape is consumed only in full screen; otherwise the base class gets it.
      if (isFullScreen()) {
        ToggleFullScreen();
        return true;
      }
      break;
    default:
      break;
  }
  return Tlform::FormKeyDown(key);
}

void TformPlayer::PlaybackPicture(const PlayFrame& frame, std::int64_t skippedGapMs) {
  // After a wait its gap was waited out, not skipped.
  if (waiting_) {
    waiting_ = false;
    // After a wait, the first picture shows no gap note and clears the waiting note.
    skippedGapMs = 0;
    lblNote_->clear();
  }
  picture_->SetPicture(frame.picture);
  shownUtcMs_ = frame.utcMs;
  ++picturesShown_;
  approximate_ = false;
  // The last file whose span, with a second of slack after its end, holds the frame decides; a
  // path ending in anything but ".mkv" marks the time approximate.
  for (const SequenceFile& f : files_)
    if (frame.utcMs >= f.startUtcMs && frame.utcMs <= f.endUtcMs + 1000)
      approximate_ = f.path.size() > 4 && f.path.compare(f.path.size() - 4, 4, ".mkv") != 0;
  lblTime_->setText(QString::fromStdString(LocalTimeText(frame.utcMs)) +
                    (approximate_ ? " " + TranslateQ("PLAYER_APPROXIMATE") : QString()));
  if (skippedGapMs > 0)
    lblNote_->setText(
        QString::fromStdString(FillIn(Translate("PLAYER_GAP_SKIPPED"), SpanText(skippedGapMs))));
  // Setting the slider fires valueChanged, and the flag keeps that from seeking back to this
  // frame.
  sliderFromPicture_ = true;
  sldPosition_->setValue(static_cast<int>(
      std::clamp<std::int64_t>(frame.utcMs - firstUtcMs_, 0, sldPosition_->maximum())));
  sliderFromPicture_ = false;
  // Optional hook, told the moment of each shown frame.
  if (onPicture) onPicture(frame.utcMs);
}

void TformPlayer::PlaybackWaiting(std::int64_t untilUtcMs) {
  // The picture of another moment would put this camera out of step with those beside it.
  waiting_ = true;
  picture_->Clear();
  shownUtcMs_ = 0;
  lblTime_->clear();
  lblNote_->setText(
      QString::fromStdString(FillIn(Translate("PLAYER_NOTHING_UNTIL"), ClockText(untilUtcMs))));
}

void TformPlayer::SetCameraName(const QString& name) {
  lblCamera_->setText(name);
  lblCamera_->setVisible(!name.isEmpty());
}

QString TformPlayer::CameraName() const {
  return lblCamera_->text();
}

void TformPlayer::SetNoFilesNote(const QString& text) {
  noFilesNote_ = text;
  // Shown at once only when there are no files, and used again by PlaybackEnded.
  if (files_.empty()) lblNote_->setText(text);
}

void TformPlayer::PlaybackEnded(const std::vector<FileProblem>& problems) {
  ended_ = true;
  // With no files and a note set, the note replaces the usual end text; each file problem follows
  // it after two spaces.
  QString note =
      files_.empty() && !noFilesNote_.isEmpty() ? noFilesNote_ : TranslateQ("PLAYER_END");
  for (const FileProblem& p : problems) {
    std::string text;
    if (!p.openError.empty())
      text = p.openError;
    else if (p.problem.kind == PlayProblem::Kind::kDamaged)
      text = FillIn(Translate("PLAYER_DAMAGED"), ClockText(shownUtcMs_)) + " (" + p.problem.detail +
             ")";
    else
      text = FillIn(Translate("PLAYER_TRUNCATED"), ClockText(shownUtcMs_));
    note += "  " + QString::fromStdString(text);
  }
  lblNote_->setText(note);
  // The worker is paused so that Play, after ended_, starts over from the first moment.
  if (playback_) playback_->Pause();
  UpdateButtons();
}

TformPlayer* ShowForm_Player(std::vector<SequenceFile> files, std::int64_t startUtcMs) {
  auto* form = new TformPlayer(std::move(files), startUtcMs);
  const QRect screen = ScreenGeometry(form);
  form->resize(static_cast<int>(screen.width() * 0.6), static_cast<int>(screen.height() * 0.7));
  form->show();
  return form;
}

TformPlayer* ShowForm_Player(const std::string& file, std::string& errorText) {
  CaptureReader reader;
  if (!reader.Open(file, errorText)) return nullptr;
  const CaptureFileInfo info = reader.Info();
  reader.Close();
  // The end is the start of the last frame: start 1000, duration 10000 and frame 40 ms give 10960;
  // a duration shorter than one frame gives the start itself.
  const std::int64_t end =
      info.startUtcMs + std::max<std::int64_t>(info.durationMs - info.frameMs, 0);
  return ShowForm_Player({{file, info.startUtcMs, end}}, info.startUtcMs);
}

}  // namespace vistrelon
