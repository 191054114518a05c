/*
 * Builds the information dialog on the notice base. It has one default Close button that ends it
 * with mrOK, Esc closes it too, and the button's caption is translated again on each language
 * change.
 */
#include "framework/Tlform_DisplayMsg.h"

#include <QPushButton>

#include "framework/FormUtilities.h"

namespace vistrelon {

Tlform_DisplayMsg::Tlform_DisplayMsg(const std::string& text)
    : Tlform_NoticeDialog(text, QStyle::SP_MessageBoxInformation, 41) {
  setObjectName("lform_DisplayMsg");
  // System menu only: no minimize or maximize.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  // AddButton makes a click store mrOK as the modal result and then close the window.
  btnClose = AddButton(mrOK);
  btnClose->setDefault(true);
  btnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  EnableEscapeClose();
  setWindowTitle("@Display Message");
  btnClose->setText("@Close");
}

void Tlform_DisplayMsg::ApplyLanguage() {
  Tlform_NoticeDialog::ApplyLanguage();
  btnClose->setText(TranslateQ("~CLOSE"));
}

}  // namespace vistrelon
