// The timeline: per camera, over a day, the recorded spans as bars and the gaps, with the hours
// marked. The wheel zooms (presets from 24 h to 10 min), a drag past the edge moves the view
// along, Page Up/Page Down go to the day before/after. A click or a drag plays the chosen
// cameras (up to four, side by side, in step) from that moment across segments (footage of a
// recorder whose files this station cannot read is drawn hatched with its name, and playing or
// exporting it says so); a click in a gap plays from the first footage after it. The moments
// clicked can be marked as a start and an end: the chosen cameras with footage in that span are
// exported to MP4, one file each, with a progress bar and Cancel. Motion events are marked on
// their camera's row; the chosen cameras' events of the day are listed with their pictures, and
// a click on an entry or a mark plays from a little before. Today's bars and events are read
// again every few seconds while the window is open.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TformPlayer.h"
#include "framework/Tlform.h"
#include "shared/TimelineModel.h"

class QComboBox;
class QLabel;
class QListWidget;
class QProgressDialog;
class QTimer;
class QToolButton;

namespace vistrelon {

class TGenericThread;

class TimelineView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNameWidth = 140;
  static constexpr int kRowHeight = 24;
  static constexpr int kScaleHeight = 20;
  // The band at a row's top where its motion events are marked.
  static constexpr int kEventBand = 5;
  // The narrowest a bar is drawn, however short its recording.
  static constexpr int kMinBarWidth = 3;

  explicit TimelineView(QWidget* parent = nullptr);
  void SetRows(std::vector<TimelineRow> rows);
  const std::vector<TimelineRow>& Rows() const { return rows_; }
  void SetView(std::int64_t fromMs, std::int64_t toMs);
  std::int64_t ViewFrom() const { return from_; }
  std::int64_t ViewTo() const { return to_; }
  void SetCursor(std::int64_t ms);
  std::int64_t Cursor() const { return cursor_; }
  void SetMarks(std::int64_t startMs, std::int64_t endMs);
  void SetChosen(const std::vector<int>& rows);
  // The moment under x (pixels in the view), and back.
  std::int64_t TimeAt(int x) const;
  int XOf(std::int64_t ms) const;

 signals:
  void MomentChosen(qint64 ms);
  void EventClicked(int row, int event);
  void RowClicked(int row);
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Over a bar this station cannot read: which recorder holds it.
  bool event(QEvent* event) override;

 private:
  std::vector<TimelineRow> rows_;
  std::vector<int> chosen_;
  std::int64_t from_ = 0;
  std::int64_t to_ = 1;
  std::int64_t cursor_ = -1;
  std::int64_t moment_ = -1;
  std::int64_t markStart_ = -1;
  std::int64_t markEnd_ = -1;
};

class TformTimeline : public Tlform {
  Q_OBJECT

 public:
  // Shows the day that holds dayMs, the camera named first (empty: the first four).
  explicit TformTimeline(std::int64_t dayMs, const std::string& camera = {},
                         QWidget* parent = nullptr);
  ~TformTimeline() override;

  void ApplyLanguage() override;
  // Reads the day's segments and tile captures again.
  void RefreshData() override;
  void ShowDay(std::int64_t dayMs);
  // 24 h, 12 h, 6 h, 1 h, 30 min or 10 min around the middle of the view.
  void SetZoomMs(std::int64_t spanMs);
  // Plays the chosen cameras from that moment.
  void PlayFrom(std::int64_t ms);
  // Plays a motion event of a row from kEventLeadMs before its start, its camera chosen.
  void PlayEvent(int row, int event);
  static constexpr std::int64_t kEventLeadMs = 5000;
  void MarkStart();
  void MarkEnd();
  // Exports the marked span of each chosen camera with footage in it. Asked for when empty: the
  // cameras (a list of those with footage) and the file, in the user's videos folder. With
  // several cameras each file is named after its camera ("clip-Gate.mp4").
  void DoExport(const QString& file = {});
  // The chosen cameras with footage this station can play between the two moments.
  std::vector<std::string> CamerasWithFootage(std::int64_t fromMs, std::int64_t toMs) const;
  // Where the save dialog of an export opens.
  static QString ExportFolder();
  // Every so often while the window shows today: the bars and events read again.
  static constexpr int kRefreshMs = 5000;

  TimelineView* View() const { return view_; }
  std::int64_t DayStart() const { return day_; }
  const std::vector<int>& Chosen() const { return chosen_; }
  std::vector<TformPlayer*> Players() const;
  bool Exporting() const { return exportThread_ != nullptr; }
  QString NoteText() const;
  // The chosen cameras' motion events of the day, by start time; each entry knows its row and
  // event (Qt::UserRole, UserRole + 1) and whether its picture could be read (UserRole + 2).
  QListWidget* EventList() const { return lstEvents_; }
  // The moment marks and zoom take: the first camera's picture, or the one clicked.
  std::int64_t Cursor() const { return cursor_; }
  // The moment last clicked (or chosen through an event); the marks take it.
  std::int64_t Moment() const { return moment_; }
  std::int64_t MarkStartMs() const { return markStart_; }
  std::int64_t MarkEndMs() const { return markEnd_; }
  QComboBox* ZoomList() const { return cmbZoom_; }

 protected:
  bool FormKeyDown(QKeyEvent* key) override;
  void FormDestroy() override;

 private:
  void Reload(bool whilePlaying);
  void RebuildPlayers();
  void ListEvents();
  void FollowZoom();
  // The cameras to export, asked of the user among those given; empty: none or cancelled.
  std::vector<std::string> AskExportCameras(const std::vector<std::string>& cameras);
  QString NothingRecordedText() const;
  void ExportFinished(const std::vector<std::string>& written, const std::string& error);

  TimelineView* view_ = nullptr;
  QComboBox* cmbZoom_ = nullptr;
  QLabel* lblDay_ = nullptr;
  QLabel* lblNote_ = nullptr;
  QToolButton* btnPrevious_ = nullptr;
  QToolButton* btnNext_ = nullptr;
  QToolButton* btnMarkStart_ = nullptr;
  QToolButton* btnMarkEnd_ = nullptr;
  QToolButton* btnExport_ = nullptr;
  QWidget* pnlPlayers_ = nullptr;
  QLabel* lblEvents_ = nullptr;
  QListWidget* lstEvents_ = nullptr;
  std::int64_t day_ = 0;
  std::int64_t cursor_ = -1;
  std::int64_t moment_ = -1;
  std::int64_t markStart_ = -1;
  std::int64_t markEnd_ = -1;
  std::string firstCamera_;
  std::vector<int> chosen_;
  // The files of every camera of the day, for playing and export, by camera name.
  std::map<std::string, std::vector<SequenceFile>> files_;
  std::vector<TformPlayer*> players_;
  std::string listedEvents_;  // what the event list shows, so that a refresh keeps it as it is
  QTimer* refresh_ = nullptr;
  std::unique_ptr<TGenericThread> exportThread_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::shared_ptr<bool> alive_;
  QProgressDialog* progress_ = nullptr;
  std::shared_ptr<class QtOwnerThread> owner_;
};

// Opens the timeline of today (the camera first when named).
TformTimeline* ShowForm_Timeline(const std::string& camera = {});

}  // namespace vistrelon
