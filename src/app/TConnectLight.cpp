/*
 * Paints a grey-rimmed filled circle in the stored colour, which starts as yellow; SetColor
 * repaints it.
 */
#include "app/TConnectLight.h"

#include <QPainter>
#include <algorithm>

#include "app/ConnectionLight.h"

namespace vistrelon {

TConnectLight::TConnectLight(QWidget* parent) : QWidget(parent), color_(kLightYellow) {
  setFixedSize(15, 19);
}

void TConnectLight::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void TConnectLight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::gray, 1));
  painter.setBrush(color_);
  // The diameter leaves a pixel on each side for the pen. A 15 x 19 light gives a 13-pixel circle,
  // placed 1 pixel from the sides and 3 from the top.
  const int d = std::min(width(), height()) - 2;
  painter.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
}

}  // namespace vistrelon
