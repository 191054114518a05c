// A frame with a title bar. A movable one follows the mouse inside its parent while the title
// bar is dragged.
#pragma once

#include <QPoint>

#include "framework/Tlframe.h"

class QLabel;
class QToolButton;
class QHBoxLayout;

namespace vistrelon {

class Tlframe_MoveResize : public Tlframe {
  Q_OBJECT

 public:
  explicit Tlframe_MoveResize(QWidget* parent = nullptr);

  void SetMovable(bool movable) { movable_ = movable; }
  bool Movable() const { return movable_; }

  QFrame* pnlTitleBar = nullptr;
  QLabel* lblTitle = nullptr;  // the title bar's caption, left-justified
  QFrame* pnlTitleBarButtons = nullptr;
  QToolButton* btnFormClose = nullptr;
  QToolButton* btnFormMaximize = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The layout below the title bar, for the descendant's content.
  QWidget* ClientArea() const { return client_; }
  QHBoxLayout* TitleBarLayout() const { return titleLayout_; }

 private:
  bool movable_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
  QWidget* client_ = nullptr;
  QHBoxLayout* titleLayout_ = nullptr;
};

}  // namespace vistrelon
