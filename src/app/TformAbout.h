// The About box of the Help menu: the product logo, a clickable web-site line, the program's
// name and version, a line from the caller and the legal notice.
#pragma once

#include <QString>

#include "framework/Tlform.h"

class QFrame;
class QLabel;
class QPushButton;

namespace vistrelon {

class TformAbout : public Tlform {
  Q_OBJECT

 public:
  explicit TformAbout(QWidget* parent = nullptr);

  // Creates the box over the window in use (the main window, whose Help menu opens it) and
  // shows it modally; Esc closes it.
  static void ShowAboutBox(const QString& extraText, const QString& linkCaption,
                           const QString& linkURL);

  void ApplyLanguage() override;

  // "<program> V<version>", "?" for a program without version information.
  static QString VersionLine();

  QString ExtraText, LinkCaption, LinkURL;

  QLabel* imgLogo = nullptr;
  QLabel* lblURL = nullptr;
  QLabel* lblLegal = nullptr;
  QPushButton* btnOK = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void lblURLMouseEnter();
  void lblURLMouseLeave();
  void lblURLClick();
};

}  // namespace vistrelon
