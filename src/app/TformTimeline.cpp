/*
 * A window that shows one local day of footage per camera and plays and exports it. TimelineView
 * paints a time scale and one row per camera: recorded bars, grey gaps, hatched bars of recorders
 * this station cannot read, orange motion marks, the marked span and a red cursor; it turns
 * clicks, drags and the wheel into signals. TformTimeline loads the day's recorder segments, tile
 * captures and motion events into rows and a per-camera file map, keeps up to four chosen rows,
 * each with an embedded TformPlayer, and lists their events with thumbnails. A chosen moment seeks
 * every player alike, and the first player's pictures move the cursor. Export writes one MP4 per
 * camera on a worker thread that posts progress and results back through owner_, each post checked
 * against the shared alive_ flag.
 */
#include "app/TformTimeline.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <map>

#include "data/camera/CameraDb.h"
#include "data/footage/FootagePlaces.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecordingIndex.h"
#include "engine/avi/AviFileInfo.h"
#include "engine/capture/FootageList.h"
#include "engine/codec/JpegCodec.h"
#include "engine/play/CaptureReader.h"
#include "engine/play/ClipExport.h"
#include "engine/thread/GenericThread.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/QtOwnerThread.h"
#include "services/CaptureDrives.h"
#include "services/CaptureFolders.h"
#include "services/ErrorLog.h"
#include "services/IniFile.h"
#include "services/Language.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

constexpr const char* kFormName = "formTimeline";
constexpr std::int64_t kHourMs = 3600000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// The narrowest view: SetView and the wheel never show less than a minute.
constexpr std::int64_t kMinSpanMs = 60000;
// The zoom list's entries, from a day down to ten minutes; FollowZoom matches the view's span
// against them to within 5%.
const std::int64_t kZooms[] = {24 * kHourMs, 12 * kHourMs, 6 * kHourMs, kHourMs, 1800000, 600000};
// The most cameras chosen at once; choosing one more drops the oldest choice.
constexpr int kMaxPlayers = 4;
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 72;
// An event's picture is a small JPEG; anything much larger is not one.
constexpr std::uintmax_t kMaxThumbnailBytes = 4u << 20;

// The event's picture at list size, centred on black; a grey placeholder when the file is
// missing or no picture, so that the event is listed all the same.
QPixmap Thumbnail(const std::string& path, bool& read) {
  // Stays null on any failure, which gives the grey placeholder and read = false.
  QImage picture;
  try {
    // An empty path reads nothing. Any exception from reading or decoding is caught below, so a
    // bad file only costs its picture.
    const std::string bytes =
        path.empty() ? std::string() : ReadWholeFile(path, kMaxThumbnailBytes);
    JpegDecoder decoder;
    // Asks for about list size; the result is still scaled to fit 96x72 with its shape kept.
    decoder.SetWantedSize(kThumbWidth, kThumbHeight);
    Image image;
    std::string error;
    if (!bytes.empty() &&
        decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image,
                       error) &&
        !image.Empty())
      picture =
          QImage(image.pixels.data(), image.width, image.height, image.stride,
                 QImage::Format_BGR888)
              .scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception&) {
    picture = QImage();
  }
  // Tells the caller whether a real picture was drawn; ListEvents keeps it in the item's UserRole
  // + 2.
  read = !picture.isNull();
  QPixmap pixmap(kThumbWidth, kThumbHeight);
  pixmap.fill(read ? Qt::black : QColor(160, 160, 160));
  QPainter p(&pixmap);
  if (read) {
    // Centred: a 96x54 picture is drawn at y = (72 - 54) / 2 = 9, leaving black bands above and
    // below.
    p.drawImage((kThumbWidth - picture.width()) / 2, (kThumbHeight - picture.height()) / 2,
                picture);
  } else {
    // The placeholder is a grey box with a darker border and both diagonals.
    p.setPen(QColor(110, 110, 110));
    p.drawRect(0, 0, kThumbWidth - 1, kThumbHeight - 1);
    p.drawLine(0, 0, kThumbWidth - 1, kThumbHeight - 1);
    p.drawLine(0, kThumbHeight - 1, kThumbWidth - 1, 0);
  }
  return pixmap;
}

// Seconds as "12 s", "4:05" or "1:02:03".
QString DurationText(std::int64_t ms) {
  // Rounds to the nearest second and shows negatives as zero: 4499 ms gives "4 s", 245000 ms gives
  // "4:05", 3723000 ms gives "1:02:03".
  const std::int64_t seconds = (std::max<std::int64_t>(ms, 0) + 500) / 1000;
  if (seconds < 60) return QString("%1 s").arg(seconds);
  const QString ss = QString("%1").arg(seconds % 60, 2, 10, QChar('0'));
  if (seconds < 3600) return QString("%1:%2").arg(seconds / 60).arg(ss);
  return QString("%1:%2:%3")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QChar('0'))
      .arg(ss);
}

// The recorder of a bar of the row within [fromMs, toMs] that this station cannot read.
std::string HeldBy(const TimelineRow& row, std::int64_t fromMs, std::int64_t toMs) {
  // The overlap test is inclusive at both ends, and the first matching span wins. Callers pass
  // fromMs == toMs for one moment, or INT64_MIN..INT64_MAX for the whole row.
  for (const TimelineSpan& s : row.spans)
    if (!s.heldBy.empty() && s.startMs <= toMs && s.endMs >= fromMs) return s.heldBy;
  return {};
}

std::string HeldText(const std::string& camera, const std::string& recorder) {
  // The translated text is filled in turn, first with the camera, then with the recorder.
  return FillIn(FillIn(Translate("TIMELINE_HELD_BY"), camera), recorder);
}

std::string Clock(std::int64_t ms) {
  return LocalTimeText(ms, "%H:%M:%S");
}

// A span the zoom list has no entry for: "3 h 12 min", "19 min".
QString SpanText(std::int64_t ms) {
  // Rounds to the nearest minute: 11520000 ms is 192 min, which gives "3 h 12 min"; 7200000 ms
  // gives "2 h".
  const std::int64_t minutes = (ms + 30000) / 60000;
  if (minutes < 60) return QString("%1 min").arg(minutes);
  if (minutes % 60 == 0) return QString("%1 h").arg(minutes / 60);
  return QString("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

bool SameFiles(const std::vector<SequenceFile>& a, const std::vector<SequenceFile>& b) {
  // The four-iterator std::equal is false when the sizes differ. Order counts, so the same files
  // in another order count as changed.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.path == y.path && x.startUtcMs == y.startUtcMs && x.endUtcMs == y.endUtcMs;
  });
}

// When the event's picture was written: the recorder writes it again in colour.
std::string PictureStamp(const std::string& path) {
  // The error_code overload does not throw: a missing file gives an empty stamp. The number is in
  // the filesystem clock's own units and is only compared with earlier stamps.
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  return error ? std::string() : std::to_string(written.time_since_epoch().count());
}

// A camera's name as part of a file name.
std::string FileNamePart(const std::string& camera) {
  // Characters that file names on Windows do not allow, and control characters, become '_': "Gate
  // 1/2" gives "Gate 1_2".
  std::string part = camera;
  for (char& c : part)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || static_cast<unsigned char>(c) < 32)
      c = '_';
  return part;
}

// The recorder of the view's segment nearest the moment; for events of recorders that did not
// write their name with them, whose pictures lie under that recorder's root like the segments.
std::string RecorderNear(const std::vector<RecordingRow>& segments, const std::string& view,
                         std::int64_t ms) {
  // Distance is zero inside a segment and otherwise runs to its nearer edge. With segments at
  // 10:00-10:30 and 11:00-11:30, 10:40 is 10 min from the first and 20 min from the second, so the
  // first wins. Ties keep the segment found first, and the result is empty when no segment of the
  // view names a recorder.
  std::string recorder;
  std::int64_t best = INT64_MAX;
  for (const RecordingRow& s : segments) {
    if (s.ViewGUID != view || s.Recorder.empty()) continue;
    const std::int64_t distance = ms < s.StartMs ? s.StartMs - ms : ms > s.EndMs ? ms - s.EndMs : 0;
    if (distance < best) {
      best = distance;
      recorder = s.Recorder;
    }
  }
  return recorder;
}

}  // namespace

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
  setObjectName("viewTimeline");
  // Leaves room for the scale and two rows before any rows are set.
  setMinimumHeight(kScaleHeight + 2 * kRowHeight);
  // Move events then come only while a button is held; mouseMoveEvent also checks for the left
  // one.
  setMouseTracking(false);
}

void TimelineView::SetRows(std::vector<TimelineRow> rows) {
  rows_ = std::move(rows);
  // The widget grows by one row height per camera, with at least two rows.
  setMinimumHeight(kScaleHeight + kRowHeight * std::max<int>(2, static_cast<int>(rows_.size())));
  update();
}

void TimelineView::SetView(std::int64_t fromMs, std::int64_t toMs) {
  from_ = fromMs;
  // Keeps the span at a minute or more, so TimeAt and XOf always have a span to scale by. Every
  // change emits ViewChanged, including those from wheel and drag.
  to_ = std::max(toMs, fromMs + kMinSpanMs);
  update();
  emit ViewChanged();
}

void TimelineView::SetCursor(std::int64_t ms) {
  cursor_ = ms;
  update();
}

void TimelineView::SetMarks(std::int64_t startMs, std::int64_t endMs) {
  markStart_ = startMs;
  markEnd_ = endMs;
  update();
}

void TimelineView::SetChosen(const std::vector<int>& rows) {
  chosen_ = rows;
  update();
}

std::int64_t TimelineView::TimeAt(int x) const {
  // Maps linearly from the area right of the names. With 1000 px there and a 24 h view, each pixel
  // is 86.4 s. An x left of kNameWidth gives a moment before from_, so the callers clamp or check
  // x first.
  const int w = std::max(1, width() - kNameWidth);
  return from_ + (to_ - from_) * (x - kNameWidth) / w;
}

int TimelineView::XOf(std::int64_t ms) const {
  const int w = std::max(1, width() - kNameWidth);
  // Inverse of TimeAt, computed in 64 bits before dividing. Moments outside the view give x
  // outside the area, which the painting code clamps to kNameWidth and the right edge.
  return kNameWidth + static_cast<int>((ms - from_) * w / std::max<std::int64_t>(1, to_ - from_));
}

void TimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  const int right = width();
  // The hours (or finer marks when zoomed in), with their times.
  const std::int64_t span = to_ - from_;
  // The tick interval follows the span: over 12 h gives hourly ticks; exactly 1 h is not ">
  // kHourMs" but is over 30 min, so it gets 5-minute ticks; 10 min gets 1-minute ticks.
  const std::int64_t step = span > 12 * kHourMs  ? kHourMs
                            : span > 3 * kHourMs ? 30 * 60000
                            : span > kHourMs     ? 15 * 60000
                            : span > 1800000     ? 5 * 60000
                                                 : 60000;
  const std::int64_t dayStart = LocalDayStartMs(from_);
  p.setPen(palette().mid().color());
  // Ticks are aligned to local midnight: the first is the first multiple of step after dayStart at
  // or after from_. With from_ at 10:07 and 15-minute steps, (607 + 14) / 15 * 15 = 615 min, which
  // is 10:15.
  for (std::int64_t t = dayStart + (from_ - dayStart + step - 1) / step * step; t <= to_;
       t += step) {
    const int x = XOf(t);
    p.drawLine(x, 0, x, height());
    p.drawText(x + 2, kScaleHeight - 5, QString::fromStdString(LocalTimeText(t, "%H:%M")));
  }
  // Rows go top to bottom in rows_ order; the names of chosen rows are bold.
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const int y = kScaleHeight + static_cast<int>(r) * kRowHeight;
    const bool chosen =
        std::find(chosen_.begin(), chosen_.end(), static_cast<int>(r)) != chosen_.end();
    QFont font = p.font();
    font.setBold(chosen);
    p.setFont(font);
    p.setPen(palette().text().color());
    p.drawText(QRect(4, y, kNameWidth - 8, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(rows_[r].camera));
    // Gaps go first, as a thinner grey band inset 9 px, so that bars painted after them lie over
    // them.
    for (const TimelineGap& g : rows_[r].gaps) {
      const int x1 = std::max(kNameWidth, XOf(g.startMs)), x2 = std::min(right, XOf(g.endMs));
      if (x2 > x1) p.fillRect(x1, y + 9, x2 - x1, kRowHeight - 18, QColor(200, 200, 200));
    }
    for (const TimelineSpan& s : rows_[r].spans) {
      int x1 = std::max(kNameWidth, XOf(s.startMs));
      int x2 = std::min(right, XOf(s.endMs));
      // Bars wholly outside the area are skipped; the rest have already been clipped to it.
      if (x2 < kNameWidth || x1 >= right) continue;
      // A short recording still shows as a bar that can be seen and hit.
      if (x2 - x1 < kMinBarWidth) {
        // Widened to kMinBarWidth and shifted left when that would run past the right edge.
        x2 = std::min(right, x1 + kMinBarWidth);
        x1 = std::max(kNameWidth, x2 - kMinBarWidth);
      }
      if (!s.heldBy.empty()) {
        // Recorded, but by a recorder whose files this station cannot read: its name on the bar.
        const QRect bar(x1, y + 4, x2 - x1, kRowHeight - 8);
        p.fillRect(bar, QColor(225, 225, 205));
        p.fillRect(bar, QBrush(QColor(140, 140, 100), Qt::BDiagPattern));
        // The recorder's name is written only on a bar wider than 40 px.
        if (bar.width() > 40) {
          p.setPen(QColor(70, 70, 50));
          p.drawText(bar.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(s.heldBy));
        }
        continue;
      }
      // Spans flagged approximate get a blue dotted fill; the others get solid green.
      const QColor color = s.approximate ? QColor(90, 150, 220) : QColor(40, 150, 60);
      p.fillRect(x1, y + 4, x2 - x1, kRowHeight - 8,
                 s.approximate ? QBrush(color, Qt::Dense4Pattern) : QBrush(color));
    }
    // Motion events over the bars; a short one still shows.
    for (const TimelineEvent& e : rows_[r].events) {
      // Each event is a band kEventBand high at the row's top, at least 2 px wide.
      const int x1 = std::max(kNameWidth, XOf(e.startMs));
      const int x2 = std::min(right, std::max(XOf(e.endMs), x1 + 2));
      if (x2 > x1) p.fillRect(x1, y + 1, x2 - x1, kEventBand, QColor(230, 110, 0));
    }
  }
  // The marked span, and each mark as a line (one alone shows where it is).
  if (markStart_ >= 0 && markEnd_ > markStart_) {
    // Filled only when both marks are set and the end is after the start; a negative mark is
    // unset.
    const int x1 = XOf(markStart_), x2 = XOf(markEnd_);
    p.fillRect(x1, kScaleHeight, std::max(1, x2 - x1), height() - kScaleHeight,
               QColor(255, 200, 0, 70));
  }
  p.setPen(QPen(QColor(200, 140, 0), 2));
  // Each mark within the view is drawn on its own, so a start set alone still shows.
  for (const std::int64_t mark : {markStart_, markEnd_})
    if (mark >= from_ && mark <= to_) p.drawLine(XOf(mark), kScaleHeight, XOf(mark), height());
  // The cursor runs across the scale as well as the rows.
  if (cursor_ >= from_ && cursor_ <= to_) {
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(XOf(cursor_), 0, XOf(cursor_), height());
  }
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  const int y = static_cast<int>(event->position().y());
  if (x < kNameWidth) {
    // Integer division truncates toward zero, so a y just above the scale would also give row 0;
    // the y >= kScaleHeight test below rules that out.
    const int row = (y - kScaleHeight) / kRowHeight;
    if (y >= kScaleHeight && row < static_cast<int>(rows_.size())) emit RowClicked(row);
    return;
  }
  // On an event's mark (a few pixels around it, so that a short one can be hit).
  const int row = (y - kScaleHeight) / kRowHeight;
  if (y >= kScaleHeight && row < static_cast<int>(rows_.size()) &&
      y - kScaleHeight - row * kRowHeight <= kEventBand + 2) {
    const auto& events = rows_[static_cast<std::size_t>(row)].events;
    // Searched from the last event to the first, so where marks overlap, the one painted last, on
    // top, wins.
    for (int i = static_cast<int>(events.size()) - 1; i >= 0; --i) {
      const TimelineEvent& e = events[static_cast<std::size_t>(i)];
      // The hit zone reaches 3 px either side of the painted mark, so a 2 px mark can still be
      // clicked.
      if (x >= XOf(e.startMs) - 3 && x <= std::max(XOf(e.endMs), XOf(e.startMs) + 2) + 3) {
        emit EventClicked(row, i);
        return;
      }
    }
  }
  // Anywhere else, including over bars and gaps, the click chooses that moment.
  emit MomentChosen(TimeAt(x));
}

bool TimelineView::event(QEvent* event) {
  // Only tooltips are handled here; every other event goes to QWidget.
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const QPoint at = static_cast<QHelpEvent*>(event)->pos();
  const int row = (at.y() - kScaleHeight) / kRowHeight;
  std::string text;
  if (at.x() >= kNameWidth && at.y() >= kScaleHeight && row < static_cast<int>(rows_.size())) {
    const TimelineRow& r = rows_[static_cast<std::size_t>(row)];
    // The tip names the recorder holding the moment under the mouse, if any; elsewhere no tip
    // shows.
    const std::string holder = HeldBy(r, TimeAt(at.x()), TimeAt(at.x()));
    if (!holder.empty()) text = HeldText(r.camera, holder);
  }
  if (text.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(text),
                       this);
  // Returns true even when no text is shown, so that no default tooltip appears.
  return true;
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const int x = static_cast<int>(event->position().x());
  if (x < kNameWidth) return;
  // Dragged past an edge: the view follows.
  const std::int64_t span = to_ - from_;
  // Each move event at an edge shifts the view by a twentieth of its span, so a 6 h view moves 18
  // min per event.
  if (x >= width() - 1)
    SetView(from_ + span / 20, to_ + span / 20);
  else if (x <= kNameWidth + 1)
    SetView(from_ - span / 20, to_ - span / 20);
  // Clamped so that the moment chosen always lies within the view shown.
  emit MomentChosen(TimeAt(std::clamp(x, kNameWidth, width() - 1)));
}

void TimelineView::wheelEvent(QWheelEvent* event) {
  const int x = std::max(kNameWidth, static_cast<int>(event->position().x()));
  const std::int64_t at = TimeAt(x);
  // Wheel up zooms in by 0.8, down out by 1.25, and the span is clamped between a minute and 24 h.
  // A 26 h day view from ShowDay therefore becomes 24 h even when zooming out.
  const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
  const std::int64_t span = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(static_cast<double>(to_ - from_) * factor), kMinSpanMs, kDayMs);
  // The moment under the mouse stays where it is.
  const std::int64_t from = at - span * (x - kNameWidth) / std::max(1, width() - kNameWidth);
  SetView(from, from + span);
  event->accept();
}

TformTimeline::TformTimeline(std::int64_t dayMs, const std::string& camera, QWidget* parent)
    : Tlform(parent),
      firstCamera_(camera),
      alive_(std::make_shared<bool>(true)),
      owner_(QtOwnerThread::Create()) {
  setObjectName(kFormName);
  // Closing deletes the window; the destructor then stops any running export.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  auto* bar = new QHBoxLayout;
  layout->addLayout(bar);
  auto button = [&](const char* name) {
    auto* b = new QToolButton(central);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The buttons take no focus, so keys keep reaching FormKeyDown.
    b->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(b);
    return b;
  };
  btnPrevious_ = button("btnPreviousDay");
  lblDay_ = new QLabel(central);
  lblDay_->setObjectName("lblDay");
  bar->addWidget(lblDay_);
  btnNext_ = button("btnNextDay");
  cmbZoom_ = new QComboBox(central);
  cmbZoom_->setObjectName("cmbZoom");
  cmbZoom_->setFocusPolicy(Qt::NoFocus);
  // Each item's data is its span in ms: 24 h gives "24 h", 1800000 gives "30 min".
  for (std::int64_t z : kZooms)
    cmbZoom_->addItem(
        z >= kHourMs ? QString("%1 h").arg(z / kHourMs) : QString("%1 min").arg(z / 60000),
        static_cast<qint64>(z));
  bar->addWidget(cmbZoom_);
  btnMarkStart_ = button("btnMarkStart");
  btnMarkEnd_ = button("btnMarkEnd");
  btnExport_ = button("btnExport");
  lblNote_ = new QLabel(central);
  lblNote_->setObjectName("lblNote");
  bar->addWidget(lblNote_, 1);
  view_ = new TimelineView(central);
  layout->addWidget(view_);
  pnlPlayers_ = new QWidget(central);
  pnlPlayers_->setObjectName("pnlPlayers");
  // Players are laid out in a row inside pnlPlayers_ with no margins.
  new QHBoxLayout(pnlPlayers_);
  pnlPlayers_->layout()->setContentsMargins(0, 0, 0, 0);
  auto* lower = new QHBoxLayout;
  layout->addLayout(lower, 1);
  lower->addWidget(pnlPlayers_, 1);
  auto* side = new QVBoxLayout;
  lower->addLayout(side);
  lblEvents_ = new QLabel(central);
  lblEvents_->setObjectName("lblEvents");
  side->addWidget(lblEvents_);
  lstEvents_ = new QListWidget(central);
  lstEvents_->setObjectName("lstEvents");
  lstEvents_->setIconSize(QSize(kThumbWidth, kThumbHeight));
  lstEvents_->setFixedWidth(kThumbWidth + 220);
  lstEvents_->setFocusPolicy(Qt::NoFocus);
  // Long camera names are cut short rather than scrolled to.
  lstEvents_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstEvents_->setTextElideMode(Qt::ElideRight);
  side->addWidget(lstEvents_, 1);
  setCentralWidget(central);

  // ShowDay rounds to the start of a local day. Half a day back always lands in the previous day,
  // and 1.5 days forward in the next, even on 23 h or 25 h days.
  connect(btnPrevious_, &QToolButton::clicked, this, [this] { ShowDay(day_ - kDayMs / 2); });
  connect(btnNext_, &QToolButton::clicked, this, [this] { ShowDay(day_ + kDayMs + kDayMs / 2); });
  connect(btnMarkStart_, &QToolButton::clicked, this, [this] { MarkStart(); });
  connect(btnMarkEnd_, &QToolButton::clicked, this, [this] { MarkEnd(); });
  connect(btnExport_, &QToolButton::clicked, this, [this] { DoExport(); });
  // activated fires only on a user's choice, not when FollowZoom sets the index, so setting the
  // zoom does not feed back.
  connect(cmbZoom_, &QComboBox::activated, this,
          [this](int) { SetZoomMs(cmbZoom_->currentData().toLongLong()); });
  // A click or drag on the rows plays every chosen camera from that moment.
  connect(view_, &TimelineView::MomentChosen, this, [this](qint64 ms) { PlayFrom(ms); });
  connect(view_, &TimelineView::ViewChanged, this, [this] { FollowZoom(); });
  refresh_ = new QTimer(this);
  refresh_->setObjectName("tmrRefresh");
  connect(refresh_, &QTimer::timeout, this, [this] {
    // Only a day that is still being recorded grows.
    const std::int64_t now = WallClockMs();
    // Reloads only while the day shown is still open (now is before the next local day starts) and
    // no export runs. Reload(true) lets playing players play on.
    if (!exportThread_ && now >= day_ && now < LocalDayStartMs(day_ + kDayMs + 2 * kHourMs))
      Reload(true);
  });
  refresh_->start(kRefreshMs);
  connect(view_, &TimelineView::EventClicked, this,
          [this](int row, int event) { PlayEvent(row, event); });
  connect(lstEvents_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    PlayEvent(item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toInt());
  });
  connect(view_, &TimelineView::RowClicked, this, [this](int row) {
    // A name toggles its camera among those played (up to four; the oldest choice gives way).
    const auto at = std::find(chosen_.begin(), chosen_.end(), row);
    if (at != chosen_.end()) {
      // The last chosen camera cannot be unchosen.
      if (chosen_.size() > 1) chosen_.erase(at);
    } else {
      if (static_cast<int>(chosen_.size()) >= kMaxPlayers) chosen_.erase(chosen_.begin());
      chosen_.push_back(row);
    }
    view_->SetChosen(chosen_);
    RebuildPlayers();
    ListEvents();
  });
  // Runs last, once every widget exists, because it reloads the rows and sets the view.
  ShowDay(dayMs);
}

TformTimeline::~TformTimeline() {
  *alive_ = false;
  // Makes the export's progress callback return false, so the worker stops.
  if (cancel_) *cancel_ = true;
  std::string error;
  // Waits for the worker, with DeliverPending as ThreadTerminate's callback. The worker's posted
  // callbacks check alive_, which is false by now, so they leave this window alone.
  if (exportThread_)
    ThreadTerminate(exportThread_, error, true, [this] { owner_->DeliverPending(); });
}

void TformTimeline::FormDestroy() {
  Tlform::FormDestroy();
}

void TformTimeline::ApplyLanguage() {
  Tlform::ApplyLanguage();
  SetCaptions(TranslateQ("TIMELINE_CAPTION"), QString());
  btnPrevious_->setText("< " + TranslateQ("TIMELINE_PREVIOUS_DAY"));
  btnNext_->setText(TranslateQ("TIMELINE_NEXT_DAY") + " >");
  btnMarkStart_->setText(TranslateQ("TIMELINE_MARK_START"));
  btnMarkEnd_->setText(TranslateQ("TIMELINE_MARK_END"));
  btnExport_->setText(TranslateQ("TIMELINE_EXPORT"));
  lblEvents_->setText(TranslateQ("TIMELINE_EVENTS"));
  // The list's signature starts with the translated heading, so after a language change the list
  // is redone in the new words.
  ListEvents();
}

void TformTimeline::ShowDay(std::int64_t dayMs) {
  day_ = LocalDayStartMs(dayMs);
  // The day is labelled with its local date.
  lblDay_->setText(QString::fromStdString(LocalTimeText(day_, "%Y-%m-%d")));
  // Rows are rebuilt before the view is set, so ViewChanged and the repaint see the new day.
  Reload(false);
  // From this day's start to the next one's: 24 h, or 23 h or 25 h on a clock change.
  view_->SetView(day_, LocalDayStartMs(day_ + kDayMs + kHourMs * 2));
}

void TformTimeline::FollowZoom() {
  // The list says the span shown, whichever way it was zoomed.
  const std::int64_t span = view_->ViewTo() - view_->ViewFrom();
  for (int i = 0; i < cmbZoom_->count(); ++i) {
    const std::int64_t z = cmbZoom_->itemData(i).toLongLong();
    // A day of a clock change is 23 or 25 hours long.
    if (std::abs(span - z) * 20 <= z) {
      cmbZoom_->setCurrentIndex(i);
      return;
    }
  }
  // No match: index -1 shows the placeholder instead. A wheel step in from 24 h gives 19.2 h,
  // shown as "19 h 12 min".
  cmbZoom_->setPlaceholderText(SpanText(span));
  cmbZoom_->setCurrentIndex(-1);
}

void TformTimeline::RefreshData() {
  // Unlike the timer, this rebuilds players with changed files even while they play.
  Reload(false);
}

void TformTimeline::Reload(bool whilePlaying) {
  std::vector<std::string> chosenNames;
  // Kept by name, because rebuilt rows may put the same camera at another index.
  for (int r : chosen_) chosenNames.push_back(view_->Rows()[static_cast<std::size_t>(r)].camera);
  // Kept for comparison below, to tell which cameras' files changed.
  const auto filesBefore = files_;
  // The start of the next local day, whatever this day's length.
  const std::int64_t dayEnd = LocalDayStartMs(day_ + kDayMs + 2 * kHourMs);
  std::string error;
  std::vector<RecordingRow> segments;
  // An error is shown, but the day is still built from whatever came back.
  if (!SelectRecordings("", day_, dayEnd, segments, error)) DisplayMsg(error, true);
  std::vector<TCameraViewRec> views;
  std::map<std::string, std::string> names;
  // View GUID to description; a view without a description is keyed by its GUID below.
  if (SelectAllCameraViews(views, error))
    for (const auto& v : views) names[v.ViewGUID] = v.Description;
  // Each recorder's files where this station finds them; those it cannot read stay on the
  // timeline as their recorder's, and are left out of playing and export.
  FootagePlaces places;
  // A failure is only logged; segments this station cannot resolve then count as held.
  if (!FootagePlaces::Load(places, error)) WriteErrorLog("Timeline: " + error);
  std::set<std::int64_t> held;
  files_.clear();
  for (auto& s : segments) {
    const std::string file = places.ReadableFileOf(s.Recorder, s.FilePath);
    // An empty path means this station cannot read that recorder's file: the segment's key goes
    // into held and it gets no playable file.
    if (file.empty()) {
      held.insert(s.Key);
      continue;
    }
    s.FilePath = file;
    const auto n = names.find(s.ViewGUID);
    // files_ is keyed by camera name, so each chosen row finds its files by the row's camera.
    files_[n != names.end() && !n->second.empty() ? n->second : s.ViewGUID].push_back(
        {s.FilePath, s.StartMs, s.EndMs});
  }
  // The tile's captures of the weekday (and the day after, which may hold its night).
  std::vector<TileCaptureSpan> tiles;
  std::vector<std::string> roots;
  for (const auto& drive : CaptureDrives()) roots.push_back(CaptureRoot(drive.id));
  std::vector<FootageFile> footage;
  std::int64_t bytes = 0;
  // Every weekday's capture folder on every capture drive is searched.
  GetListOfAVIFiles(WeekdayFolders({true, true, true, true, true, true, true}), roots, footage,
                    bytes, error);
  for (const FootageFile& f : footage) {
    const std::int64_t modified =
        std::chrono::duration_cast<std::chrono::milliseconds>(f.modified.time_since_epoch())
            .count();
    // Filtered by modification time from this day's start to a day past its end, so a night's file
    // closed the next day still counts. The file's own start and length come from the reader.
    if (modified < day_ || modified > dayEnd + kDayMs) continue;
    CaptureReader reader;
    const std::string path = f.folder + "/" + f.fileName;
    // Files that do not open as captures are skipped without a message.
    if (!reader.Open(path, error)) continue;
    const CaptureFileInfo& info = reader.Info();
    tiles.push_back({f.description, path, info.startUtcMs, info.durationMs});
    // Tile captures join the recorder's files under the tile's description.
    files_[f.description].push_back({path, info.startUtcMs, info.startUtcMs + info.durationMs});
  }
  std::vector<MotionEventRow> events;
  if (!SelectMotionEvents("", day_, dayEnd, events, error)) DisplayMsg(error, true);
  for (auto& e : events) {
    std::string recorder = e.Recorder;
    // An event with no recorder and a relative picture path gets the recorder of the view's
    // nearest segment; absolute paths are left as they are.
    if (recorder.empty() && !e.ThumbnailPath.empty() && e.ThumbnailPath[0] != '/')
      recorder = RecorderNear(segments, e.ViewGUID, e.StartMs);
    e.ThumbnailPath = places.FileOf(recorder, e.ThumbnailPath);
  }
  // held lets BuildTimeline show the unreadable segments with their recorder.
  view_->SetRows(BuildTimeline(segments, names, tiles, day_, dayEnd, events, WallClockMs(), held));
  // The cameras chosen stay chosen; at first, the one named and the first four.
  chosen_.clear();
  const auto& rows = view_->Rows();
  // On first load the camera named at opening is chosen. If none of the names match a row, the
  // first four rows are chosen instead.
  if (chosenNames.empty() && !firstCamera_.empty()) chosenNames.push_back(firstCamera_);
  for (const std::string& name : chosenNames)
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
      if (rows[r].camera == name) chosen_.push_back(r);
  if (chosen_.empty())
    for (int r = 0;
         r < static_cast<int>(rows.size()) && static_cast<int>(chosen_.size()) < kMaxPlayers; ++r)
      chosen_.push_back(r);
  view_->SetChosen(chosen_);
  // Players whose camera has new files start again with them, unless one is playing on through
  // the refresh of an open day.
  bool others = players_.size() != chosen_.size(), files = false, playing = false;
  for (std::size_t i = 0; i < players_.size() && !others; ++i) {
    const std::string& camera = rows[static_cast<std::size_t>(chosen_[i])].camera;
    others = S(players_[i]->CameraName()) != camera;
    const auto before = filesBefore.find(camera);
    const auto now = files_.find(camera);
    files = files || (before == filesBefore.end()) != (now == files_.end()) ||
            (now != files_.end() && !SameFiles(before->second, now->second));
    playing = playing || players_[i]->IsPlaying();
  }
  // Different cameras always rebuild. Changed files rebuild too, unless a timer refresh finds a
  // player playing; then the players carry on with their old file lists until the next rebuild.
  const bool rebuild = others || (files && !(whilePlaying && playing));
  if (rebuild) RebuildPlayers();
  ListEvents();
}

void TformTimeline::ListEvents() {
  const auto& rows = view_->Rows();
  std::vector<std::pair<int, int>> listed;
  // A signature of the heading and, for each event, its row, times, picture path and that
  // picture's write time. A rewritten picture therefore changes it.
  std::string shown = S(TranslateQ("TIMELINE_EVENTS"));
  for (int r : chosen_)
    for (int i = 0; i < static_cast<int>(rows[static_cast<std::size_t>(r)].events.size()); ++i) {
      listed.emplace_back(r, i);
      const TimelineEvent& e =
          rows[static_cast<std::size_t>(r)].events[static_cast<std::size_t>(i)];
      shown += "|" + std::to_string(r) + ":" + std::to_string(e.eventStartMs) + "-" +
               std::to_string(e.eventEndMs) + ":" + e.thumbnail + ":" + PictureStamp(e.thumbnail);
    }
  // A refresh that found nothing new leaves the list (and its scrolling) alone.
  if (shown == listedEvents_) return;
  // The item list is only rebuilt when the signature changed.
  listedEvents_ = shown;
  lstEvents_->clear();
  auto event = [&](const std::pair<int, int>& at) -> const TimelineEvent& {
    return rows[static_cast<std::size_t>(at.first)].events[static_cast<std::size_t>(at.second)];
  };
  // Sorted by start across all chosen cameras; equal starts keep the chosen order, then the event
  // order.
  std::stable_sort(listed.begin(), listed.end(), [&](const auto& a, const auto& b) {
    return event(a).eventStartMs < event(b).eventStartMs;
  });
  for (const auto& at : listed) {
    const TimelineEvent& e = event(at);
    QString duration = DurationText(e.eventEndMs - e.eventStartMs);
    if (e.goingOn) duration += " (" + TranslateQ("TIMELINE_EVENT_GOING_ON") + ")";
    const QString text =
        QString::fromStdString(LocalTimeText(e.eventStartMs, "%H:%M:%S") + "  " +
                               rows[static_cast<std::size_t>(at.first)].camera) +
        "\n" + QString::fromStdString(FillIn(Translate("TIMELINE_EVENT_DURATION"), S(duration))) +
        "\n" +
        QString::fromStdString(
            FillIn(Translate("TIMELINE_EVENT_PEAK"), S(QString::number(e.peakPercent, 'f', 1))));
    bool read = false;
    // Each item carries its row (UserRole) and event index (UserRole + 1), which a click hands to
    // PlayEvent, and whether its picture was read (UserRole + 2).
    auto* item = new QListWidgetItem(QIcon(Thumbnail(e.thumbnail, read)), text, lstEvents_);
    item->setData(Qt::UserRole, at.first);
    item->setData(Qt::UserRole + 1, at.second);
    item->setData(Qt::UserRole + 2, read);
  }
}

void TformTimeline::PlayEvent(int row, int event) {
  const auto& rows = view_->Rows();
  // Indices outside the current rows and events are ignored.
  if (row < 0 || row >= static_cast<int>(rows.size()) || event < 0 ||
      event >= static_cast<int>(rows[static_cast<std::size_t>(row)].events.size()))
    return;
  const std::int64_t start =
      rows[static_cast<std::size_t>(row)].events[static_cast<std::size_t>(event)].eventStartMs;
  // A mark on a camera not played chooses it first (the oldest choice gives way).
  if (std::find(chosen_.begin(), chosen_.end(), row) == chosen_.end()) {
    // Choosing this camera pushes out the oldest choice when four are already chosen.
    if (static_cast<int>(chosen_.size()) >= kMaxPlayers) chosen_.erase(chosen_.begin());
    chosen_.push_back(row);
    view_->SetChosen(chosen_);
    RebuildPlayers();
    ListEvents();
  }
  // Starts kEventLeadMs before the event, so what led up to it is seen.
  PlayFrom(start - kEventLeadMs);
}

void TformTimeline::RebuildPlayers() {
  // Players are deleted outright; deleting a child widget also takes it out of the layout.
  for (TformPlayer* p : players_) delete p;
  players_.clear();
  for (int r : chosen_) {
    const TimelineRow& row = view_->Rows()[static_cast<std::size_t>(r)];
    const std::string& camera = row.camera;
    // Each player starts paused at the cursor, or at its first frame before any cursor is set.
    // operator[] gives a camera with no files an empty list.
    auto* player = new TformPlayer(files_[camera], cursor_ >= 0 ? cursor_ : 0, pnlPlayers_);
    // Nothing of the day here to play: say who holds it rather than that it ended.
    if (const std::string holder = HeldBy(row, INT64_MIN, INT64_MAX);
        files_[camera].empty() && !holder.empty())
      player->SetNoFilesNote(QString::fromStdString(HeldText(camera, holder)));
    // Embedded as a plain child widget rather than its own window.
    player->setWindowFlags(Qt::Widget);
    // Inside this window a player takes the room it is given, not a share of the screen.
    player->SetMinMaxPercent(0, 0, 0, 0);
    player->setWindowTitle(QString::fromStdString(camera));
    player->SetCameraName(QString::fromStdString(camera));
    pnlPlayers_->layout()->addWidget(player);
    player->show();
    // Only the first player moves the cursor.
    if (players_.empty())
      player->onPicture = [this](std::int64_t ms) {
        // The cursor follows the first camera's picture, and the view follows the cursor; marks
        // and zoom take the moment shown.
        cursor_ = ms;
        view_->SetCursor(ms);
        const std::int64_t span = view_->ViewTo() - view_->ViewFrom();
        // Once the picture leaves the view, the view pans to put it a tenth in from the left: at
        // 14:30 in a 1 h view, it shows 14:24-15:24.
        if (ms > view_->ViewTo() || ms < view_->ViewFrom())
          view_->SetView(ms - span / 10, ms - span / 10 + span);
      };
    players_.push_back(player);
  }
  // Side by side, a camera's gap is waited out so that the pictures stay in step.
  for (TformPlayer* p : players_) p->SetSkipGaps(players_.size() == 1);
}

std::vector<TformPlayer*> TformTimeline::Players() const {
  return players_;
}

QString TformTimeline::NoteText() const {
  return lblNote_->text();
}

void TformTimeline::SetZoomMs(std::int64_t spanMs) {
  // Centred on the cursor when it is in view, otherwise on the view's middle: 1 h around a cursor
  // at 13:00 gives 12:30-13:30.
  const std::int64_t middle = cursor_ >= view_->ViewFrom() && cursor_ <= view_->ViewTo()
                                  ? cursor_
                                  : (view_->ViewFrom() + view_->ViewTo()) / 2;
  view_->SetView(middle - spanMs / 2, middle + spanMs / 2);
}

void TformTimeline::PlayFrom(std::int64_t ms) {
  // The moment clicked, kept apart from the cursor, which can jump ahead; the marks use it.
  moment_ = ms;
  // In a gap of every chosen camera: on to the first footage after it of any of them, where all
  // play in step (the others wait for their own footage).
  bool recorded = false;
  std::int64_t next = INT64_MAX;
  for (int r : chosen_) {
    const TimelineRow& row = view_->Rows()[static_cast<std::size_t>(r)];
    // A moment held by another recorder counts as recorded, so no jump is made past it.
    if (!HeldBy(row, ms, ms).empty()) recorded = true;
    const auto files = files_.find(row.camera);
    if (files == files_.end()) continue;
    for (const SequenceFile& f : files->second) {
      // A moment within a file, or up to kTimelineJoinMs after its end, counts as recorded.
      if (f.startUtcMs <= ms && ms <= f.endUtcMs + kTimelineJoinMs) recorded = true;
      // The earliest start after the moment among all chosen cameras.
      if (f.startUtcMs > ms) next = std::min(next, f.startUtcMs);
    }
  }
  std::int64_t at = ms;
  std::string note = LocalTimeText(ms);
  // When every chosen camera stopped at 12:10 and one starts again at 12:40, a click at 12:20
  // plays from 12:40, and the note tells of the jump from 12:20 to 12:40.
  if (!recorded && next != INT64_MAX) {
    at = next;
    note = LocalTimeText(at) + "   " +
           FillIn(FillIn(Translate("TIMELINE_GAP_JUMP"), Clock(ms)), Clock(at));
  } else if (!recorded && !chosen_.empty()) {
    note += "   " + FillIn(Translate("TIMELINE_NOTHING_AFTER"), Clock(ms));
  }
  cursor_ = at;
  view_->SetCursor(at);
  // A chosen camera recorded at that moment by a recorder this station cannot read says so.
  for (int r : chosen_) {
    const TimelineRow& row = view_->Rows()[static_cast<std::size_t>(r)];
    const std::string holder = HeldBy(row, at, at);
    if (!holder.empty()) note += "   " + HeldText(row.camera, holder);
  }
  lblNote_->setText(QString::fromStdString(note));
  // Every chosen camera from the same moment, so that they play side by side in step.
  for (TformPlayer* p : players_) {
    // Every player seeks to the same moment; TogglePlay runs only when a player is paused, so none
    // is paused by it.
    p->SeekTo(at);
    if (!p->IsPlaying()) p->TogglePlay();
  }
}

void TformTimeline::MarkStart() {
  // The moment clicked, not the picture playing on from it.
  markStart_ = moment_ >= 0 ? moment_ : cursor_;
  // An end no later than the new start is dropped.
  if (markEnd_ >= 0 && markEnd_ <= markStart_) markEnd_ = -1;
  view_->SetMarks(markStart_, markEnd_);
}

void TformTimeline::MarkEnd() {
  markEnd_ = moment_ >= 0 ? moment_ : cursor_;
  // An end marked before the start: the span between them all the same.
  if (markStart_ >= 0 && markEnd_ < markStart_) std::swap(markStart_, markEnd_);
  view_->SetMarks(markStart_, markEnd_);
}

std::vector<std::string> TformTimeline::CamerasWithFootage(std::int64_t fromMs,
                                                           std::int64_t toMs) const {
  std::vector<std::string> cameras;
  // Only chosen cameras, in chosen order, with a file overlapping the span at either end
  // inclusive. Held segments have no files, so they never count here.
  for (int r : chosen_) {
    const std::string& camera = view_->Rows()[static_cast<std::size_t>(r)].camera;
    const auto files = files_.find(camera);
    if (files == files_.end()) continue;
    for (const SequenceFile& f : files->second)
      if (f.startUtcMs <= toMs && f.endUtcMs >= fromMs) {
        cameras.push_back(camera);
        break;
      }
  }
  return cameras;
}

QString TformTimeline::ExportFolder() {
  // The user's Movies folder, created if missing; otherwise the home folder.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
  return folder;
}

QString TformTimeline::NothingRecordedText() const {
  return QString::fromStdString(
      FillIn(FillIn(Translate("TIMELINE_NOTHING_RECORDED"), Clock(markStart_)), Clock(markEnd_)));
}

std::vector<std::string> TformTimeline::AskExportCameras(const std::vector<std::string>& cameras) {
  QDialog dialog(this);
  dialog.setObjectName("dlgExport");
  dialog.setWindowTitle(TranslateQ("TIMELINE_EXPORT"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(
      QString::fromStdString(
          FillIn(FillIn(Translate("TIMELINE_EXPORT_CAMERAS"), Clock(markStart_)), Clock(markEnd_))),
      &dialog);
  label->setObjectName("lblExportCameras");
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("lstExportCameras");
  for (const std::string& camera : cameras) {
    auto* item = new QListWidgetItem(QString::fromStdString(camera), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  std::vector<std::string> wanted;
  // Cancel gives an empty list, and so does unchecking every camera; DoExport stops on either.
  if (dialog.exec() != QDialog::Accepted) return wanted;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) wanted.push_back(S(list->item(i)->text()));
  return wanted;
}

void TformTimeline::DoExport(const QString& chosenFile) {
  // One export at a time.
  if (exportThread_) return;
  // Needs both marks, the end after the start, and a chosen camera.
  if (markStart_ < 0 || markEnd_ <= markStart_ || chosen_.empty()) {
    DisplayMsg(Translate("TIMELINE_NO_MARKS"), false);
    return;
  }
  // A clip with a hole where another machine's footage was would pass for the whole span.
  for (int r : chosen_) {
    const TimelineRow& row = view_->Rows()[static_cast<std::size_t>(r)];
    if (const std::string holder = HeldBy(row, markStart_, markEnd_); !holder.empty()) {
      DisplayMsg(HeldText(row.camera, holder), false);
      return;
    }
  }
  std::vector<std::string> cameras = CamerasWithFootage(markStart_, markEnd_);
  if (cameras.empty()) {
    DisplayMsg(S(NothingRecordedText()), false);
    return;
  }
  // A file passed in skips both dialogs, and every chosen camera with footage in the span is
  // exported.
  QString file = chosenFile;
  if (file.isEmpty()) {
    cameras = AskExportCameras(cameras);
    if (cameras.empty()) return;
    // One camera's name, or "Vistrelon" for several, followed by the start in the form
    // "-%Y%m%d-%H%M%S.mp4".
    const std::string name = (cameras.size() == 1 ? FileNamePart(cameras[0]) : "Vistrelon") +
                             LocalTimeText(markStart_, "-%Y%m%d-%H%M%S.mp4");
    file = QFileDialog::getSaveFileName(this, TranslateQ("TIMELINE_EXPORT"),
                                        ExportFolder() + "/" + QString::fromStdString(name),
                                        "MP4 (*.mp4)");
    if (file.isEmpty()) return;
  }
  // One file per camera: the one chosen, or with several, each named after its camera.
  std::vector<std::pair<std::vector<SequenceFile>, std::string>> jobs;
  std::string stem = S(file);
  // Only a lower-case ".mp4" is stripped. With two cameras, "clip.mp4" gives "clip-Gate.mp4" and
  // "clip-Yard.mp4"; "clip" gives the same.
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".mp4") == 0)
    stem.resize(stem.size() - 4);
  for (const std::string& camera : cameras)
    jobs.emplace_back(files_[camera],
                      cameras.size() == 1 ? S(file) : stem + "-" + FileNamePart(camera) + ".mp4");
  // Progress runs from 0 to 1000 over all the jobs.
  progress_ = new QProgressDialog(TranslateQ("TIMELINE_EXPORTING"), TranslateQ("TIMELINE_CANCEL"),
                                  0, 1000, this);
  progress_->setObjectName("dlgExportProgress");
  progress_->setWindowModality(Qt::WindowModal);
  progress_->setMinimumDuration(0);
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  connect(progress_, &QProgressDialog::canceled, this, [cancel = cancel_] { *cancel = true; });
  // Export runs on a worker: the window stays alive and Cancel answers.
  const std::int64_t from = markStart_, to = markEnd_;
  std::shared_ptr<QtOwnerThread> owner = owner_;
  std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<std::atomic<bool>> cancel = cancel_;
  TformTimeline* self = this;
  exportThread_ = std::make_unique<TGenericThread>(
      [=](ThreadFlags&) {
        std::vector<std::string> written;
        std::string error;
        // The first real failure ends the loop; later cameras are not exported.
        for (std::size_t i = 0; i < jobs.size() && error.empty(); ++i) {
          ClipExportResult result;
          std::string failure;
          const bool ok = ExportClip(
              jobs[i].first, from, to, jobs[i].second, {},
              [&](double part) {
                // Overall progress: with two jobs, the second half done gives (1 + 0.5) / 2 =
                // 0.75, which is 750.
                const double done = (static_cast<double>(i) + part) / jobs.size();
                owner->Post([=] {
                  if (*alive && self->progress_)
                    self->progress_->setValue(static_cast<int>(done * 1000));
                });
                // Returns false once Cancel was pressed, which asks ExportClip to stop.
                return !*cancel;
              },
              result, failure);
          // A camera with no frames in the span writes no file, and that is not an error.
          if (ok)
            written.push_back(jobs[i].second);
          else if (!result.nothingRecorded)  // a camera without frames in the span has no file
            error = failure;
        }
        // Cancelled: nothing of the export is left.
        if (*cancel) {
          // After Cancel, the files already written are removed.
          for (const std::string& f : written) std::filesystem::remove(f);
          written.clear();
        }
        // The outcome goes back to the window's thread, and is dropped if the window is gone.
        owner->Post([=] {
          if (*alive) self->ExportFinished(written, error);
        });
        return 0;
      },
      false, 5000);
}

void TformTimeline::ExportFinished(const std::vector<std::string>& written,
                                   const std::string& error) {
  std::string ignored;
  // The finished worker is ended before its outcome is shown.
  ThreadTerminate(exportThread_, ignored, true);
  if (progress_) {
    // Deleted later, outside this call.
    progress_->deleteLater();
    progress_ = nullptr;
  }
  std::string files;
  // The files written, joined with ", ", for the note.
  for (const std::string& f : written) files += (files.empty() ? "" : ", ") + f;
  if (!files.empty())
    lblNote_->setText(QString::fromStdString(FillIn(Translate("TIMELINE_EXPORTED"), files)));
  // An error is shown as one. Nothing written without Cancel, as when no camera had frames in the
  // span, says nothing was recorded.
  if (!error.empty())
    DisplayMsg(error, true);
  else if (written.empty() && !(cancel_ && *cancel_))
    DisplayMsg(S(NothingRecordedText()), false);
}

bool TformTimeline::FormKeyDown(QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_PageUp:
      // Page Up and Page Down step days exactly as the day buttons do.
      ShowDay(day_ - kDayMs / 2);
      return true;
    case Qt::Key_PageDown:
      ShowDay(day_ + kDayMs + kDayMs / 2);
      return true;
    default:
      return Tlform::FormKeyDown(key);
  }
}

TformTimeline* ShowForm_Timeline(const std::string& camera) {
  // Opens on today: ShowDay rounds the current time down to the start of its local day.
  auto* form = new TformTimeline(WallClockMs(), camera);
  const QRect screen = ScreenGeometry(form);
  // 80% of the screen the window is on.
  form->resize(static_cast<int>(screen.width() * 0.8), static_cast<int>(screen.height() * 0.8));
  form->show();
  return form;
}

}  // namespace vistrelon
