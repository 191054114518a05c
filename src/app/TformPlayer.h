// The built-in player: plays one camera's capture files (a tile's captures, the recorder's
// segments) as one stream on a worker thread, with play/pause (Space), speeds from 1/4x to 16x
// (key frames only above 4x), one frame back and forward (arrow keys), a position slider, the
// wall-clock time of the picture, a snapshot and full screen (F11, Esc to leave).
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/play/Playback.h"
#include "framework/Tlform.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace vistrelon {

class QtOwnerThread;

// Paints the picture scaled to fit, its shape kept, on black.
class PlayerPicture : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerPicture(QWidget* parent = nullptr);
  void SetPicture(const Image& picture);
  void Clear();
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class TformPlayer : public Tlform, private PlaybackListener {
  Q_OBJECT

 public:
  // files: one camera's, any order; playing starts paused at startUtcMs (0: the first frame).
  TformPlayer(std::vector<SequenceFile> files, std::int64_t startUtcMs, QWidget* parent = nullptr);
  ~TformPlayer() override;

  void ApplyLanguage() override;

  void TogglePlay();
  void SetSpeed(double speed);
  void Step(int direction);
  void SeekTo(std::int64_t utcMs);
  // Gaps skipped at once (alone) or waited out (side by side with other cameras, in step).
  void SetSkipGaps(bool skip);
  // What it says instead of the end when it has no file at all (its footage is elsewhere).
  void SetNoFilesNote(const QString& text);
  // The camera's name over the picture (players side by side in the timeline).
  void SetCameraName(const QString& name);
  QString CameraName() const;
  void ToggleFullScreen();
  // Saves the picture shown as a JPEG in the snapshot folder; the message says where.
  void DoSaveSnapshot();

  // What the window shows, for its owner and tests.
  std::int64_t ShownUtcMs() const { return shownUtcMs_; }
  const QImage& ShownPicture() const { return picture_->Picture(); }
  QString TimeText() const;
  QString NoteText() const;
  bool IsPlaying() const { return playback_ && playback_->Playing(); }
  int PicturesShown() const { return picturesShown_; }
  bool Ended() const { return ended_; }
  // Nothing of this camera at the moment sought: its next picture waits for its time.
  bool Waiting() const { return waiting_; }
  // Told the moment of every picture shown (the timeline's cursor follows it).
  std::function<void(std::int64_t)> onPicture;

 protected:
  bool FormKeyDown(QKeyEvent* key) override;
  void FormDestroy() override;

 private:
  void PlaybackPicture(const PlayFrame& frame, std::int64_t skippedGapMs) override;
  void PlaybackWaiting(std::int64_t untilUtcMs) override;
  void PlaybackEnded(const std::vector<FileProblem>& problems) override;
  void UpdateButtons();

  std::vector<SequenceFile> files_;
  std::int64_t firstUtcMs_ = 0;
  std::int64_t lastUtcMs_ = 0;
  bool approximate_ = false;
  std::shared_ptr<QtOwnerThread> owner_;
  std::unique_ptr<Playback> playback_;
  PlayerPicture* picture_ = nullptr;
  QToolButton* btnPlay_ = nullptr;
  QToolButton* btnBack_ = nullptr;
  QToolButton* btnForward_ = nullptr;
  QToolButton* btnSnapshot_ = nullptr;
  QToolButton* btnFullScreen_ = nullptr;
  QComboBox* cmbSpeed_ = nullptr;
  QSlider* sldPosition_ = nullptr;
  QLabel* lblTime_ = nullptr;
  QLabel* lblNote_ = nullptr;
  QLabel* lblCamera_ = nullptr;
  QWidget* pnlControls_ = nullptr;
  std::int64_t shownUtcMs_ = 0;
  int picturesShown_ = 0;
  bool ended_ = false;
  bool waiting_ = false;
  bool sliderFromPicture_ = false;
  QString noFilesNote_;
};

// Opens the player on one capture file. A file that is no capture is refused with the
// reader's message ("PlayOpen exception: ...") and nothing opens. Returns the window.
TformPlayer* ShowForm_Player(const std::string& file, std::string& errorText);
// Opens the player on a camera's files, paused at the moment.
TformPlayer* ShowForm_Player(std::vector<SequenceFile> files, std::int64_t startUtcMs);

}  // namespace vistrelon
