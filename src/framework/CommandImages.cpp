/*
 * Draws every glyph with QPainter into a transparent square pixmap, with coordinates written as
 * fractions of the side s so that one drawing serves every size. Render makes one pixmap, Paint
 * picks the drawing by glyph, and CommandIcon gathers five sizes into one icon. The program icon
 * is the camera glyph at seven sizes, and CommandImage maps the command indices 0 to 12 onto the
 * first thirteen enumerators.
 */
#include "framework/CommandImages.h"

#include <QPainter>
#include <QPainterPath>

namespace vistrelon {

namespace {

const QColor kInk(52, 64, 84);
const QColor kBlue(45, 110, 190);
const QColor kGreen(46, 150, 70);
const QColor kRed(200, 50, 45);
const QColor kYellow(240, 190, 50);

// Coordinates lie in the unit square scaled by s: at s = 32 the main body starts at (1.92, 8.96)
// and measures 28.16 by 17.92 pixels.
void DrawCamera(QPainter& p, double s) {
  // Body with a viewfinder bump, lens rings and a red record light.
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawRoundedRect(QRectF(0.30 * s, 0.20 * s, 0.28 * s, 0.14 * s), 0.04 * s, 0.04 * s);
  p.drawRoundedRect(QRectF(0.06 * s, 0.28 * s, 0.88 * s, 0.56 * s), 0.12 * s, 0.12 * s);
  p.setBrush(QColor(235, 240, 248));
  p.drawEllipse(QPointF(0.50 * s, 0.56 * s), 0.22 * s, 0.22 * s);
  // The gradient's centre sits up and to the left of the lens centre, where the white highlight
  // dot is drawn, so the lens looks lit from that side.
  QRadialGradient lens(QPointF(0.45 * s, 0.50 * s), 0.20 * s);
  lens.setColorAt(0, QColor(120, 180, 250));
  lens.setColorAt(1, QColor(20, 60, 130));
  p.setBrush(lens);
  p.drawEllipse(QPointF(0.50 * s, 0.56 * s), 0.16 * s, 0.16 * s);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(0.45 * s, 0.50 * s), 0.04 * s, 0.04 * s);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(0.82 * s, 0.38 * s), 0.05 * s, 0.05 * s);
}

// Builds a triangle that points along +x with its tip at the origin, then moves it to tip and
// turns it by angleDegrees. It is filled in the pen's colour, so callers set the pen first. The
// save and restore leave the caller's transform untouched.
void DrawArrowHead(QPainter& p, QPointF tip, double angleDegrees, double size) {
  QPainterPath head;
  head.moveTo(0, 0);
  head.lineTo(-size, -size * 0.6);
  head.lineTo(-size, size * 0.6);
  head.closeSubpath();
  p.save();
  p.translate(tip);
  p.rotate(angleDegrees);
  p.fillPath(head, p.pen().color());
  p.restore();
}

void DrawPage(QPainter& p, double s, QColor lines) {
  p.setPen(QPen(kInk, s * 0.05));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.2 * s, 0.1 * s, 0.6 * s, 0.8 * s));
  p.setPen(QPen(lines, s * 0.06));
  // Draws four lines, at 0.3, 0.45, 0.6 and 0.75 of s.
  for (double y = 0.3; y < 0.8; y += 0.15)
    p.drawLine(QPointF(0.3 * s, y * s), QPointF(0.7 * s, y * s));
}

void Paint(QPainter& p, Glyph glyph, double s) {
  p.setRenderHint(QPainter::Antialiasing);
  // The base pen width is a tenth of the side: 1.6 pixels at 16 and 4.8 at 48.
  const double w = s * 0.1;
  switch (glyph) {
    case Glyph::Page:
      DrawPage(p, s, kBlue);
      break;
    case Glyph::Key:
      p.setPen(QPen(kYellow.darker(130), w));
      p.setBrush(kYellow);
      p.drawEllipse(QPointF(0.3 * s, 0.5 * s), 0.17 * s, 0.17 * s);
      p.drawLine(QPointF(0.47 * s, 0.5 * s), QPointF(0.9 * s, 0.5 * s));
      p.drawLine(QPointF(0.78 * s, 0.5 * s), QPointF(0.78 * s, 0.68 * s));
      break;
    case Glyph::Gear:
    case Glyph::Wrench: {
      p.setPen(Qt::NoPen);
      p.setBrush(glyph == Glyph::Gear ? kInk : QColor(110, 120, 135));
      p.save();
      p.translate(0.5 * s, 0.5 * s);
      // Eight teeth, each turned 45 degrees from the last, go once round the point that the
      // translate made the origin.
      for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-0.07 * s, -0.42 * s, 0.14 * s, 0.2 * s));
        p.rotate(45);
      }
      p.drawEllipse(QPointF(0, 0), 0.3 * s, 0.3 * s);
      p.setBrush(Qt::white);
      p.drawEllipse(QPointF(0, 0), 0.12 * s, 0.12 * s);
      p.restore();
      break;
    }
    case Glyph::Exit:
      p.setPen(QPen(kInk, w * 0.7));
      p.setBrush(QColor(200, 170, 120));
      p.drawRect(QRectF(0.15 * s, 0.1 * s, 0.45 * s, 0.8 * s));
      p.setPen(QPen(kRed, w, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0.45 * s, 0.5 * s), QPointF(0.8 * s, 0.5 * s));
      DrawArrowHead(p, QPointF(0.93 * s, 0.5 * s), 0, 0.16 * s);
      break;
    case Glyph::Refresh:
    case Glyph::Reconnect: {
      p.setPen(QPen(glyph == Glyph::Refresh ? kGreen : kBlue, w * 1.1, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
      const QRectF r(0.18 * s, 0.18 * s, 0.64 * s, 0.64 * s);
      // Qt measures arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
      // arc starts at 100 degrees and sweeps 250, which leaves a gap from 350 round to 100 where
      // the arrow head sits near the top.
      p.drawArc(r, 100 * 16, 250 * 16);
      DrawArrowHead(p, QPointF(0.5 * s + 0.05 * s, 0.16 * s), 0, 0.17 * s);
      break;
    }
    case Glyph::Printer:
      p.setPen(QPen(kInk, w * 0.6));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(0.28 * s, 0.1 * s, 0.44 * s, 0.35 * s));
      p.setBrush(QColor(150, 160, 175));
      p.drawRoundedRect(QRectF(0.1 * s, 0.38 * s, 0.8 * s, 0.35 * s), 0.06 * s, 0.06 * s);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(0.28 * s, 0.62 * s, 0.44 * s, 0.28 * s));
      break;
    case Glyph::Insert:
      p.setPen(QPen(kGreen, w * 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0.5 * s, 0.18 * s), QPointF(0.5 * s, 0.82 * s));
      p.drawLine(QPointF(0.18 * s, 0.5 * s), QPointF(0.82 * s, 0.5 * s));
      break;
    case Glyph::Modify:
    case Glyph::EditUrl: {
      if (glyph == Glyph::EditUrl) {
        p.save();
        // Scaling shrinks the camera into the top-left 0.8 of the square, which leaves the lower
        // right for the pencil.
        p.scale(0.8, 0.8);
        DrawCamera(p, s);
        p.restore();
      } else {
        DrawPage(p, s, QColor(170, 180, 195));
      }
      p.save();
      // The pencil is drawn about (0.62 s, 0.62 s) and turned 45 degrees. Along its axis the body
      // runs from -0.42 s to 0.08 s, and the tip runs from there to 0.24 s.
      p.translate(0.62 * s, 0.62 * s);
      p.rotate(45);
      p.setPen(QPen(kInk, s * 0.03));
      p.setBrush(kYellow);
      p.drawRect(QRectF(-0.08 * s, -0.42 * s, 0.16 * s, 0.5 * s));
      QPainterPath tip;
      tip.moveTo(-0.08 * s, 0.08 * s);
      tip.lineTo(0.08 * s, 0.08 * s);
      tip.lineTo(0, 0.24 * s);
      tip.closeSubpath();
      p.setBrush(QColor(240, 210, 170));
      p.drawPath(tip);
      p.restore();
      break;
    }
    case Glyph::Delete:
      p.setPen(QPen(kRed, w * 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0.22 * s, 0.22 * s), QPointF(0.78 * s, 0.78 * s));
      p.drawLine(QPointF(0.78 * s, 0.22 * s), QPointF(0.22 * s, 0.78 * s));
      break;
    case Glyph::Copy:
      p.setPen(QPen(kInk, w * 0.5));
      p.setBrush(QColor(225, 232, 242));
      p.drawRect(QRectF(0.12 * s, 0.1 * s, 0.5 * s, 0.6 * s));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(0.38 * s, 0.3 * s, 0.5 * s, 0.6 * s));
      break;
    case Glyph::Undo:
      p.setPen(QPen(kBlue, w * 1.1, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // A negative sweep runs clockwise: 230 degrees from nine o'clock, over the top and down past
      // three o'clock.
      p.drawArc(QRectF(0.25 * s, 0.25 * s, 0.6 * s, 0.55 * s), 180 * 16, -230 * 16);
      DrawArrowHead(p, QPointF(0.22 * s, 0.62 * s), 100, 0.16 * s);
      break;
    case Glyph::Clear:
      p.setPen(QPen(kInk, s * 0.04));
      p.setBrush(QColor(240, 150, 160));
      p.save();
      p.translate(0.5 * s, 0.5 * s);
      p.rotate(-35);
      p.drawRoundedRect(QRectF(-0.35 * s, -0.15 * s, 0.7 * s, 0.3 * s), 0.05 * s, 0.05 * s);
      p.setBrush(Qt::white);
      // Paints the white end of the eraser over its rounded body.
      p.drawRect(QRectF(-0.35 * s, -0.15 * s, 0.25 * s, 0.3 * s));
      p.restore();
      break;
    case Glyph::CameraGrid:
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 picks the row, so cell 3 starts at (0.52 s, 0.52 s).
        const QRectF cell((0.08 + (i % 2) * 0.44) * s, (0.1 + (i / 2) * 0.42) * s, 0.4 * s,
                          0.38 * s);
        p.setBrush(kInk);
        p.drawRoundedRect(cell, 0.04 * s, 0.04 * s);
        QLinearGradient sky(cell.topLeft(), cell.bottomLeft());
        sky.setColorAt(0, QColor(120, 180, 240));
        sky.setColorAt(1, QColor(60, 150, 90));
        p.setBrush(sky);
        // Inset by 0.04 s on each side, so the cell's dark frame shows round the picture.
        p.drawRect(cell.adjusted(0.04 * s, 0.04 * s, -0.04 * s, -0.04 * s));
      }
      break;
    case Glyph::FilmStrip:
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawRect(QRectF(0.15 * s, 0.08 * s, 0.7 * s, 0.84 * s));
      p.setBrush(Qt::white);
      for (int i = 0; i < 5; ++i) {
        // Five holes along each edge, at 0.13, 0.29, 0.45, 0.61 and 0.77 of s. The last ends at
        // 0.85, inside the strip, which ends at 0.92.
        p.drawRect(QRectF(0.19 * s, (0.13 + i * 0.16) * s, 0.07 * s, 0.08 * s));
        p.drawRect(QRectF(0.74 * s, (0.13 + i * 0.16) * s, 0.07 * s, 0.08 * s));
      }
      p.setBrush(QColor(120, 180, 240));
      p.drawRect(QRectF(0.32 * s, 0.14 * s, 0.36 * s, 0.32 * s));
      p.drawRect(QRectF(0.32 * s, 0.54 * s, 0.36 * s, 0.32 * s));
      break;
    case Glyph::First:
    case Glyph::Prior:
    case Glyph::Next:
    case Glyph::Last: {
      // First and Prior point left, and First and Last add a bar. A left-pointing triangle's tip
      // is at 0.3 s, which is where the bar starting at 0.2 s ends.
      const bool left = glyph == Glyph::First || glyph == Glyph::Prior;
      const bool bar = glyph == Glyph::First || glyph == Glyph::Last;
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      QPainterPath tri;
      tri.moveTo(left ? 0.72 * s : 0.28 * s, 0.2 * s);
      tri.lineTo(left ? 0.3 * s : 0.7 * s, 0.5 * s);
      tri.lineTo(left ? 0.72 * s : 0.28 * s, 0.8 * s);
      tri.closeSubpath();
      p.drawPath(tri);
      if (bar) p.drawRect(QRectF(left ? 0.2 * s : 0.7 * s, 0.2 * s, 0.1 * s, 0.6 * s));
      break;
    }
    case Glyph::Camera:
      DrawCamera(p, s);
      break;
  }
}

QPixmap Render(Glyph glyph, int size) {
  QPixmap pixmap(size, size);
  // The pixels of a new pixmap are undefined, so it is cleared to transparent before drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  Paint(painter, glyph, size);
  return pixmap;
}

}  // namespace

QIcon CommandIcon(Glyph glyph) {
  QIcon icon;
  // QIcon picks the closest of these sizes when it is asked for another size.
  for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(Render(glyph, size));
  return icon;
}

QIcon CommandImage(int index) {
  // Wrench is enumerator 12, so the valid range is 0..12; an index of -1 or 13 gives a null icon.
  if (index < 0 || index > static_cast<int>(Glyph::Wrench)) return {};
  return CommandIcon(static_cast<Glyph>(index));
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramPixmap(size));
  return icon;
}

QPixmap ProgramPixmap(int size) {
  return Render(Glyph::Camera, size);
}

}  // namespace vistrelon
