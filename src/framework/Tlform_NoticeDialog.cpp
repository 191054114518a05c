/*
 * Builds the shared frame of the notice dialogs: a raised banner with a standard icon and a
 * caption, a white read-only body that holds the message, and a bottom strip where descendants add
 * buttons. Each button from AddButton stores its modal result and closes the window, which is how
 * these dialogs report their answer. The window is fixed at 412 by 223.
 */
#include "framework/Tlform_NoticeDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/FormUtilities.h"

namespace vistrelon {

namespace {
// Makes a raised panel of fixed height; the banner and the button row share this look.
QFrame* Strip(QWidget* parent, int height) {
  auto* strip = new QFrame(parent);
  strip->setFrameStyle(QFrame::Panel | QFrame::Raised);
  strip->setFixedHeight(height);
  return strip;
}
}  // namespace

Tlform_NoticeDialog::Tlform_NoticeDialog(const std::string& text, QStyle::StandardPixmap icon,
                                         int bannerHeight)
    : Tlform(DialogOwner()) {
  setWindowFlag(Qt::Dialog);
  SetMinMaxPercent(0, 0, 0, 0);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlBanner = Strip(central, bannerHeight);
  pnlBanner->setObjectName("pnlBanner");
  auto* banner = new QHBoxLayout(pnlBanner);
  banner->setContentsMargins(2, 2, 8, 2);
  imgDefault = new QLabel(pnlBanner);
  imgDefault->setFixedWidth(45);
  imgDefault->setAlignment(Qt::AlignCenter);
  imgDefault->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
  lblBanner = new QLabel(pnlBanner);
  lblBanner->setWordWrap(true);
  lblBanner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  banner->addWidget(imgDefault);
  banner->addWidget(lblBanner, 1);

  pnlBody = new QFrame(central);
  pnlBody->setObjectName("pnlBody");
  pnlBody->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlBody->setAutoFillBackground(true);
  QPalette white = pnlBody->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::Base, Qt::white);
  pnlBody->setPalette(white);
  auto* body = new QHBoxLayout(pnlBody);
  body->setContentsMargins(40, 0, 10, 0);
  memDisplayMsg = new QPlainTextEdit(pnlBody);
  memDisplayMsg->setReadOnly(true);
  memDisplayMsg->setFrameStyle(QFrame::NoFrame);
  // The message cannot take focus, so keyboard focus stays with the buttons.
  memDisplayMsg->setFocusPolicy(Qt::NoFocus);
  memDisplayMsg->setPalette(white);
  // An empty first line, then the text (its own line breaks make further lines).
  memDisplayMsg->setPlainText("\n" + DisplayText(text));
  body->addWidget(memDisplayMsg);

  pnlBottom = Strip(central, 43);
  pnlBottom->setObjectName("pnlBottom");
  buttons_ = new QHBoxLayout(pnlBottom);
  buttons_->setContentsMargins(8, 5, 8, 5);
  buttons_->setSpacing(3);
  // The stretch comes before any button, so every button added later sits at the right end of the
  // strip.
  buttons_->addStretch(1);

  layout->addWidget(pnlBanner);
  // Only the body has a stretch factor, so it takes whatever height the two fixed strips leave.
  layout->addWidget(pnlBody, 1);
  layout->addWidget(pnlBottom);
  setCentralWidget(central);
  setFixedSize(412, 223);
}

QPushButton* Tlform_NoticeDialog::AddButton(int modalResult) {
  auto* button = new QPushButton(pnlBottom);
  button->setFixedSize(130, 30);
  buttons_->addWidget(button);
  // The modal result is captured by value, so each button reports its own. It is set before close,
  // so it is already in place when the closing is handled.
  connect(button, &QPushButton::clicked, this, [this, modalResult] {
    SetModalResult(modalResult);
    close();
  });
  return button;
}

QString Tlform_NoticeDialog::DisplayedText() const {
  return memDisplayMsg->toPlainText();
}

void Tlform_NoticeDialog::ApplyLanguage() {
  Tlform::ApplyLanguage();
  // The application title stays as it is.
  SetCaptions(TranslateQ("~SYSTEM_NOTIFICATION"), QString());
  lblBanner->setText(TranslateQ("~DIALOG_ACTIVE"));
}

}  // namespace vistrelon
