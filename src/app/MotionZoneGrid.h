// The motion zone painter: the camera's picture (or a grey area with a short note while there
// is none) with the motion detector's 16 x 9 grid over it. A click toggles a cell; a drag gives
// every cell it passes the new state of the cell where it began. Ignored cells are shaded.
// The picture keeps its shape inside the widget, with bars beside or above it, and the grid
// covers the whole picture.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

namespace vistrelon {

class MotionZoneGrid : public QWidget {
  Q_OBJECT

 public:
  explicit MotionZoneGrid(QWidget* parent = nullptr);

  // The cells as the view stores them: 144 characters '0'/'1', row by row from the top left,
  // '1' = ignored. Any other text counts as nothing ignored.
  void SetZones(const std::string& zones);
  const std::string& Zones() const { return zones_; }
  bool CellIgnored(int column, int row) const;

  void ClearAll();
  void Invert();

  // The camera's picture; a null image brings the grey area back.
  void SetPicture(const QImage& picture);
  bool HasPicture() const { return !picture_.isNull(); }
  // The note drawn on the grey area while there is no picture.
  void SetNote(const QString& note);
  const QString& Note() const { return note_; }

  // Where the picture (or the grey area) is drawn, and one cell of the grid on it.
  QRect PictureRect() const;
  QRect CellRect(int column, int row) const;

  QSize sizeHint() const override { return {640, 360}; }

 signals:
  void ZonesChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The index of the cell under the point, -1 outside the picture.
  int CellAt(QPoint point) const;
  // Gives every cell on the way from the last point to this one the painted state: a fast
  // drag skips no cell.
  void PaintTo(QPoint point);
  void SetCell(int index, char state);

  std::string zones_;
  QImage picture_;
  QString note_;
  bool painting_ = false;
  char paintState_ = '1';
  QPoint lastPoint_;
};

}  // namespace vistrelon
