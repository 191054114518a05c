// The layout the message and the prompt dialog share: a banner strip with an icon, a white body
// with the text one line down, and a strip of buttons.
#pragma once

#include <QStyle>
#include <string>

#include "framework/Tlform.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vistrelon {

class Tlform_NoticeDialog : public Tlform {
  Q_OBJECT

 public:
  // Owned by the window the user works in (DialogOwner); the text starts one line down.
  Tlform_NoticeDialog(const std::string& text, QStyle::StandardPixmap icon, int bannerHeight);

  void ApplyLanguage() override;

  // The text as the dialog shows it.
  QString DisplayedText() const;

  QFrame* pnlBanner = nullptr;
  QLabel* imgDefault = nullptr;
  QLabel* lblBanner = nullptr;
  QFrame* pnlBody = nullptr;
  QPlainTextEdit* memDisplayMsg = nullptr;
  QFrame* pnlBottom = nullptr;

 protected:
  // A 130 x 30 button in the bottom strip that closes the dialog with the result.
  QPushButton* AddButton(int modalResult);
  QHBoxLayout* ButtonLayout() const { return buttons_; }

 private:
  QHBoxLayout* buttons_ = nullptr;
};

}  // namespace vistrelon
