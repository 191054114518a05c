#include "framework/DialogPresenter.h"

#include <QApplication>

#include "framework/Tlform.h"
#include "framework/Tlform_DisplayMsg.h"
#include "framework/Tlform_DisplayPrompt.h"
#include "services/ErrorLog.h"

namespace vistrelon {

namespace {

class WindowDialogs : public DialogPresenter {
 public:
  void ShowMessage(const std::string& text) override {
    auto* dialog = new Tlform_DisplayMsg(text);
    QApplication::beep();
    dialog->ShowModal();
  }
  int ShowPrompt(const std::string& question) override {
    auto* dialog = new Tlform_DisplayPrompt(question);
    QApplication::beep();
    return dialog->ShowModal() == mrOK ? mrOK : mrCancel;
  }
};

DialogPresenter* g_presenter = nullptr;

}  // namespace

void SetDialogPresenter(DialogPresenter* presenter) {
  g_presenter = presenter;
}

DialogPresenter& CurrentDialogPresenter() {
  static WindowDialogs windows;
  return g_presenter ? *g_presenter : windows;
}

void DisplayMsg(const std::string& text, bool log) {
  try {
    if (log) WriteErrorLog(text);
    CurrentDialogPresenter().ShowMessage(text);
  } catch (...) {
  }
}

int DisplayPrompt(const std::string& question) {
  try {
    return CurrentDialogPresenter().ShowPrompt(question) == mrOK ? mrOK : mrCancel;
  } catch (...) {
    return mrCancel;
  }
}

}  // namespace vistrelon
