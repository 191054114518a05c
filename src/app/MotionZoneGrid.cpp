/*
 * Holds the zone text, one '0' or '1' per cell, and draws it as a grid over the fitted picture.
 * Mouse presses, moves and releases turn points into cell indexes through CellAt and paint them
 * with SetCell. SetCell signals ZonesChanged only when a cell really changes, while SetZones,
 * ClearAll and Invert always signal. PictureRect is the one source of geometry: CellRect, CellAt
 * and paintEvent all derive from it, so hits and drawing stay aligned after a resize or a new
 * picture.
 */
#include "app/MotionZoneGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "engine/motion/MotionDetector.h"

namespace vistrelon {

namespace {

constexpr int kCells = kMotionGridColumns * kMotionGridRows;

// Valid only with exactly one character per cell and nothing but '0' and '1'; an empty text or any
// stray character fails.
bool ValidZones(const std::string& zones) {
  return zones.size() == static_cast<std::size_t>(kCells) &&
         zones.find_first_not_of("01") == std::string::npos;
}

}  // namespace

// Starts with nothing ignored; the minimum size gives every cell at least 12 pixels each way.
MotionZoneGrid::MotionZoneGrid(QWidget* parent)
    : QWidget(parent), zones_(static_cast<std::size_t>(kCells), '0') {
  setMinimumSize(kMotionGridColumns * 12, kMotionGridRows * 12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::CrossCursor);
}

// Invalid text becomes all '0'. The signal is emitted even when the zones did not change, unlike
// SetCell.
void MotionZoneGrid::SetZones(const std::string& zones) {
  zones_ = ValidZones(zones) ? zones : std::string(static_cast<std::size_t>(kCells), '0');
  update();
  emit ZonesChanged();
}

bool MotionZoneGrid::CellIgnored(int column, int row) const {
  // Coordinates outside the grid count as not ignored instead of reading past zones_.
  if (column < 0 || column >= kMotionGridColumns || row < 0 || row >= kMotionGridRows) return false;
  return zones_[static_cast<std::size_t>(row * kMotionGridColumns + column)] == '1';
}

void MotionZoneGrid::ClearAll() {
  std::fill(zones_.begin(), zones_.end(), '0');
  update();
  emit ZonesChanged();
}

void MotionZoneGrid::Invert() {
  // Every cell flips: ignored cells become watched and watched cells ignored.
  for (char& c : zones_) c = c == '1' ? '0' : '1';
  update();
  emit ZonesChanged();
}

void MotionZoneGrid::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void MotionZoneGrid::SetNote(const QString& note) {
  note_ = note;
  update();
}

QRect MotionZoneGrid::PictureRect() const {
  // Without a picture the grey area has the shape most cameras send.
  const QSize shape = picture_.isNull() ? QSize(16, 9) : picture_.size();
  // Fits the shape into the widget with its aspect kept and centres it. For example, the 16:9
  // shape in a 400 x 400 widget gives 400 x 225 with a bar of (400 - 225) / 2 = 87 pixels above.
  const QSize fitted = shape.scaled(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRect MotionZoneGrid::CellRect(int column, int row) const {
  // Cell edges are rounded from the exact fractions, so the cells tile the picture without a
  // gap or an overlap whatever its size.
  const QRect area = PictureRect();
  // Each edge is rounded from the exact fraction length * i / n. With length 100 and n = 16, cell
  // 1 runs from lround(6.25) = 6 to lround(12.5) = 13, and cell 2 starts at 13.
  const auto edge = [](int origin, int length, int i, int n) {
    return origin + static_cast<int>(std::lround(static_cast<double>(length) * i / n));
  };
  const int left = edge(area.left(), area.width(), column, kMotionGridColumns);
  const int right = edge(area.left(), area.width(), column + 1, kMotionGridColumns);
  const int top = edge(area.top(), area.height(), row, kMotionGridRows);
  const int bottom = edge(area.top(), area.height(), row + 1, kMotionGridRows);
  // A QRect built from two corners includes both of them, hence the -1: this cell ends one pixel
  // before the next cell begins.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int MotionZoneGrid::CellAt(QPoint point) const {
  const QRect area = PictureRect();
  // An empty area would divide by zero below, so it returns -1 first.
  if (area.isEmpty() || !area.contains(point)) return -1;
  // The offset is scaled by integer arithmetic and clamped into the grid's range.
  const int column = std::clamp((point.x() - area.left()) * kMotionGridColumns / area.width(), 0,
                                kMotionGridColumns - 1);
  const int row = std::clamp((point.y() - area.top()) * kMotionGridRows / area.height(), 0,
                             kMotionGridRows - 1);
  return row * kMotionGridColumns + column;
}

void MotionZoneGrid::SetCell(int index, char state) {
  // Invalid indexes, CellAt's -1 among them, are ignored. A cell already in the state neither
  // repaints nor signals.
  if (index < 0 || index >= kCells) return;
  char& cell = zones_[static_cast<std::size_t>(index)];
  if (cell == state) return;
  cell = state;
  update();
  emit ZonesChanged();
}

void MotionZoneGrid::PaintTo(QPoint point) {
  const QRect area = PictureRect();
  // Samples are spaced a third of the smaller cell side apart, and at least one pixel, so that no
  // sample jumps over a cell. With 40 x 40 pixel cells the step is 13.3, and a 100-pixel move
  // takes ceil(100 / 13.3) = 8 samples.
  const double step = std::max(1.0, std::min(area.width() / double(kMotionGridColumns),
                                             area.height() / double(kMotionGridRows)) /
                                        3.0);
  const QPointF from = lastPoint_;
  const QPointF way = QPointF(point) - from;
  // No movement gives zero steps, so the loop does not run and never divides by zero. The loop
  // starts at 1 because the start point was painted before.
  const int steps = static_cast<int>(std::ceil(std::hypot(way.x(), way.y()) / step));
  for (int i = 1; i <= steps; ++i)
    SetCell(CellAt((from + way * (double(i) / steps)).toPoint()), paintState_);
  lastPoint_ = point;
}

void MotionZoneGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int cell = CellAt(event->position().toPoint());
  if (cell < 0) return;
  // The drag takes the opposite of the pressed cell's state: a drag begun on an ignored cell
  // clears cells, and one begun on a watched cell ignores them.
  paintState_ = zones_[static_cast<std::size_t>(cell)] == '1' ? '0' : '1';
  painting_ = true;
  // Set before painting, so that the first move draws from the press point.
  lastPoint_ = event->position().toPoint();
  SetCell(cell, paintState_);
}

void MotionZoneGrid::mouseMoveEvent(QMouseEvent* event) {
  // Moves paint nothing without the left button held, or after a press outside the picture, which
  // leaves painting_ false.
  if (!painting_ || !(event->buttons() & Qt::LeftButton)) return;
  PaintTo(event->position().toPoint());
}

void MotionZoneGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !painting_) return;
  // The release paints the last stretch of the drag before painting ends.
  PaintTo(event->position().toPoint());
  painting_ = false;
}

void MotionZoneGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QRect area = PictureRect();
  // Without a picture, the area is filled grey in the default 16:9 shape.
  if (picture_.isNull()) {
    painter.fillRect(area, QColor(128, 128, 128));
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, picture_);
  }
  // Ignored cells: dark red over the picture, which stays visible beneath.
  const QColor shade(160, 0, 0, 120);
  for (int row = 0; row < kMotionGridRows; ++row)
    for (int column = 0; column < kMotionGridColumns; ++column)
      if (CellIgnored(column, row)) painter.fillRect(CellRect(column, row), shade);
  // The grid lines in two tones, so they show on light and dark pictures alike.
  for (const auto& [color, offset] :
       {std::pair{QColor(0, 0, 0, 110), 1}, {QColor(255, 255, 255, 150), 0}}) {
    painter.setPen(color);
    for (int column = 0; column <= kMotionGridColumns; ++column) {
      const int x = column == kMotionGridColumns ? area.right() : CellRect(column, 0).left();
      painter.drawLine(x + offset, area.top(), x + offset, area.bottom());
    }
    for (int row = 0; row <= kMotionGridRows; ++row) {
      const int y = row == kMotionGridRows ? area.bottom() : CellRect(0, row).top();
      painter.drawLine(area.left(), y + offset, area.right(), y + offset);
    }
  }
  // The note last, on a box of its own, so that the grid does not cross it.
  if (picture_.isNull() && !note_.isEmpty()) {
    // The text wraps inside the area less 16 pixels on each side. Its box is the text's bounding
    // rectangle grown by 8 pixels sideways and 4 pixels up and down.
    const QRect room = area.adjusted(16, 16, -16, -16);
    QRect box = painter.fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, note_);
    box.adjust(-8, -4, 8, 4);
    painter.fillRect(box, QColor(64, 64, 64));
    painter.setPen(Qt::white);
    painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, note_);
  }
}

}  // namespace vistrelon
