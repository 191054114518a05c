/*
 * Builds the question dialog on the notice base with three buttons, of which only OK (mrOK) and
 * Cancel (mrCancel) are shown; each click stores its result and closes.
 */
#include "framework/Tlform_DisplayPrompt.h"

#include <QPushButton>

#include "framework/FormUtilities.h"

namespace vistrelon {

Tlform_DisplayPrompt::Tlform_DisplayPrompt(const std::string& question)
    : Tlform_NoticeDialog(question, QStyle::SP_MessageBoxQuestion, 43) {
  setObjectName("lform_DisplayPrompt");
  // No title-bar buttons: the question is answered with the buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("lform_DisplayPrompt");
  // btn1 gets mrNone and is hidden at once, which leaves OK and Cancel as the only answers
  // offered.
  btn1 = AddButton(mrNone);
  btn1->hide();
  btn2 = AddButton(mrOK);
  btn2->setText(TranslateQ("~OK"));
  btn2->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  btn3 = AddButton(mrCancel);
  btn3->setText(TranslateQ("~CANCEL"));
  btn3->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  btn2->setDefault(true);
  btn2->setFocus();
}

}  // namespace vistrelon
