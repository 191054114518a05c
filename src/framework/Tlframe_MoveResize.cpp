/*
 * Builds a frame made of a fixed-height title bar over a client widget, and lets the frame be
 * dragged by its title bar. The constructor lays out the caption, a two-button panel whose buttons
 * start hidden, and the client area. It then installs this object as the event filter on the bar
 * and its caption. The filter records the cursor's offset from the frame on a press and moves the
 * frame on each later move so that offset is kept, until release; nothing is dragged while
 * movable_ is false.
 */
#include "framework/Tlframe_MoveResize.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vistrelon {

Tlframe_MoveResize::Tlframe_MoveResize(QWidget* parent) : Tlframe(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlTitleBar = new QFrame(this);
  pnlTitleBar->setObjectName("pnlTitleBar");
  pnlTitleBar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  pnlTitleBar->setFixedHeight(21);
  titleLayout_ = new QHBoxLayout(pnlTitleBar);
  titleLayout_->setContentsMargins(4, 0, 2, 0);
  titleLayout_->setSpacing(4);
  lblTitle = new QLabel(pnlTitleBar);
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titleLayout_->addWidget(lblTitle, 1);

  pnlTitleBarButtons = new QFrame(pnlTitleBar);
  pnlTitleBarButtons->setObjectName("pnlTitleBarButtons");
  // 37 is two 16-pixel buttons plus the 3-pixel spacing set below, with 2 pixels to spare.
  pnlTitleBarButtons->setFixedSize(37, 17);
  auto* buttons = new QHBoxLayout(pnlTitleBarButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(3);
  btnFormMaximize = new QToolButton(pnlTitleBarButtons);
  btnFormMaximize->setAutoRaise(true);
  btnFormMaximize->setFixedSize(16, 16);
  btnFormMaximize->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
  btnFormMaximize->hide();
  btnFormClose = new QToolButton(pnlTitleBarButtons);
  btnFormClose->setAutoRaise(true);
  btnFormClose->setFixedSize(16, 16);
  btnFormClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  btnFormClose->hide();
  buttons->addWidget(btnFormMaximize);
  buttons->addWidget(btnFormClose);
  titleLayout_->addWidget(pnlTitleBarButtons);

  client_ = new QWidget(this);
  layout->addWidget(pnlTitleBar);
  layout->addWidget(client_, 1);

  // Both are filtered so that a press on the caption, as well as on the bare bar, starts a drag.
  pnlTitleBar->installEventFilter(this);
  lblTitle->installEventFilter(this);
}

bool Tlframe_MoveResize::eventFilter(QObject* watched, QEvent* event) {
  if (watched != pnlTitleBar && watched != lblTitle) return Tlframe::eventFilter(watched, event);
  // Returning false leaves the event unhandled, so the bar and caption get their usual processing.
  if (!movable_) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      dragging_ = true;
      dragOffset_ = mouse->globalPosition().toPoint() - pos();
      return true;
    case QEvent::MouseMove:
      if (dragging_) move(mouse->globalPosition().toPoint() - dragOffset_);
      return dragging_;
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

}  // namespace vistrelon
