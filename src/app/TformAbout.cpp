/*
 * Builds the About dialog in code as four stacked panels: the painted logo, the link line, the
 * legal text, and the OK bar. ShowAboutBox puts the caller's texts into public fields before
 * ShowModal, and ApplyLanguage copies them into the labels. An event filter on the link label
 * swaps caption and URL on hover and opens the URL when the mouse button is released.
 */
#include "app/TformAbout.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "services/AppPaths.h"
#include "services/Language.h"
#include "services/VersionInfo.h"

namespace vistrelon {

namespace {

QPixmap LogoPicture(int width, int height) {
  QPixmap picture(width, height);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(250, 252, 255));
  sky.setColorAt(1, QColor(214, 228, 246));
  p.fillRect(picture.rect(), sky);
  const int icon = height * 55 / 100;
  p.drawPixmap((width - icon) / 2, height * 6 / 100, ProgramPixmap(icon));
  QFont name("DejaVu Sans", 26, QFont::Bold);
  name.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  p.setFont(name);
  p.setPen(QColor(45, 110, 190));
  p.drawText(QRect(0, height * 62 / 100, width, height * 22 / 100), Qt::AlignCenter, "VISTRELON");
  QFont tag("DejaVu Sans", 10);
  p.setFont(tag);
  p.setPen(QColor(90, 100, 115));
  p.drawText(QRect(0, height * 82 / 100, width, height * 14 / 100), Qt::AlignCenter,
             "Network Camera Viewer");
  return picture;
}

// The hot look is bold, red and underlined; the cold look is bold and black.
void SetLinkLook(QLabel* label, bool hot) {
  QFont font = label->font();
  font.setBold(true);
  font.setUnderline(hot);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, hot ? Qt::red : Qt::black);
  label->setPalette(palette);
}

}  // namespace

TformAbout::TformAbout(QWidget* parent) : Tlform(parent) {
  setObjectName("formAbout");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetMinMaxPercent(0, 0, 0, 0);
  setWindowTitle("About");
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* pnlLogo1 = new QFrame(central);
  pnlLogo1->setFixedHeight(225);
  auto* logo1 = new QVBoxLayout(pnlLogo1);
  logo1->setContentsMargins(4, 4, 4, 4);
  auto* pnlLogo2 = new QFrame(pnlLogo1);
  pnlLogo2->setFrameStyle(QFrame::Box | QFrame::Plain);
  auto* logo2 = new QVBoxLayout(pnlLogo2);
  logo2->setContentsMargins(1, 1, 1, 1);
  imgLogo = new QLabel(pnlLogo2);
  imgLogo->setAlignment(Qt::AlignCenter);
  // Painted 10 pixels smaller than the panel each way, which matches the 4 + 1 pixel margins on
  // each side.
  imgLogo->setPixmap(LogoPicture(392 - 10, 225 - 10));
  logo2->addWidget(imgLogo);
  logo1->addWidget(pnlLogo2);

  auto* pnlURLHolder = new QFrame(central);
  pnlURLHolder->setFixedHeight(29);
  auto* url = new QVBoxLayout(pnlURLHolder);
  url->setContentsMargins(4, 4, 4, 4);
  lblURL = new QLabel("@URL Information Goes Here", pnlURLHolder);
  lblURL->setObjectName("lblURL");
  lblURL->setAlignment(Qt::AlignCenter);
  SetLinkLook(lblURL, false);
  // The filter gives the label's enter, leave and release events to eventFilter.
  lblURL->installEventFilter(this);
  url->addWidget(lblURL);

  auto* pnlMemo = new QFrame(central);
  auto* memo = new QVBoxLayout(pnlMemo);
  memo->setContentsMargins(8, 8, 8, 8);
  lblLegal = new QLabel(pnlMemo);
  lblLegal->setObjectName("lblLegal");
  lblLegal->setAlignment(Qt::AlignCenter);
  lblLegal->setWordWrap(true);
  memo->addWidget(lblLegal);

  auto* pnlTop = new QFrame(central);
  pnlTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlTop->setFixedHeight(43);
  auto* buttons = new QHBoxLayout(pnlTop);
  buttons->setContentsMargins(8, 5, 8, 5);
  buttons->addStretch(1);
  btnOK = new QPushButton("@OK", pnlTop);
  btnOK->setFixedSize(130, 30);
  btnOK->setDefault(true);
  buttons->addWidget(btnOK);
  // The result is set before closing, so ShowModal's caller sees mrOK.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    SetModalResult(mrOK);
    close();
  });

  layout->addWidget(pnlLogo1);
  layout->addWidget(pnlURLHolder);
  layout->addWidget(pnlMemo, 1);
  layout->addWidget(pnlTop);
  setCentralWidget(central);
  // The fixed panels take 225 + 29 + 43 = 297 of the 433 pixels, and the legal text gets the
  // remaining 136.
  setFixedSize(392, 433);
}

void TformAbout::ShowAboutBox(const QString& extraText, const QString& linkCaption,
                              const QString& linkURL) {
  // The QPointer becomes null if the dialog is destroyed, so the catch closes only a box that
  // still exists.
  QPointer<TformAbout> box;
  try {
    box = new TformAbout(DialogOwner());
    box->ExtraText = extraText;
    box->LinkCaption = linkCaption;
    box->LinkURL = linkURL;
    box->EnableEscapeClose();
    box->ShowModal();
  } catch (...) {
    // An about box that fails is closed (which frees it) and not reported: it holds nothing
    // the user would lose.
    if (box) box->close();
  }
}

QString TformAbout::VersionLine() {
  const std::string exe = GetExeFolder() + GetExeFileName();
  std::string error;
  QString version;
  // Failing version info, or an empty build, gives "?".
  if (GetModuleVersionInfo(exe, error)) version = Q(GetModuleBuild());
  if (version.isEmpty()) version = "?";
  return QFileInfo(Q(GetExeFileName())).completeBaseName() + " V" + version;
}

void TformAbout::ApplyLanguage() {
  Tlform::ApplyLanguage();
  setWindowTitle(TranslateQ("~ABOUT") + " " + QFileInfo(Q(GetExeFileName())).completeBaseName());
  lblURL->setText(LinkCaption);
  btnOK->setText(TranslateQ("~OK"));
  // The program and version line, the caller's extra line, a blank line, then the translated legal
  // notice.
  lblLegal->setText(VersionLine() + "\n" + ExtraText + "\n\n" +
                    DisplayText(Translate("~LEGAL_COPYRIGHT_NOTICE")));
}

void TformAbout::lblURLMouseEnter() {
  // Only with a URL does hovering show it and a hand cursor; the hot look is shown either way.
  if (!LinkURL.isEmpty()) {
    lblURL->setText(LinkURL);
    lblURL->setCursor(Qt::PointingHandCursor);
  }
  SetLinkLook(lblURL, true);
}

void TformAbout::lblURLMouseLeave() {
  if (!LinkCaption.isEmpty()) {
    lblURL->setText(LinkCaption);
    lblURL->unsetCursor();
  }
  SetLinkLook(lblURL, false);
}

void TformAbout::lblURLClick() {
  // Without a URL a click does nothing. A failed open is reported with the reason ShellOpen gives.
  if (LinkURL.isEmpty()) return;
  std::string why;
  if (!ShellOpen(LinkURL, why)) DisplayMsg("lblURLClick exception: " + why, true);
}

bool TformAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblURL) {
    if (event->type() == QEvent::Enter)
      lblURLMouseEnter();
    else if (event->type() == QEvent::Leave)
      lblURLMouseLeave();
    else if (event->type() == QEvent::MouseButtonRelease)
      lblURLClick();
  }
  // Every event still goes on to the base filter, so the label handles its events as usual.
  return Tlform::eventFilter(watched, event);
}

}  // namespace vistrelon
