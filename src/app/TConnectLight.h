// The round connection light of the record editor's preview page.
#pragma once

#include <QColor>
#include <QWidget>

namespace vistrelon {

class TConnectLight : public QWidget {
  Q_OBJECT

 public:
  explicit TConnectLight(QWidget* parent = nullptr);
  void SetColor(const QColor& color);
  QColor Color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace vistrelon
