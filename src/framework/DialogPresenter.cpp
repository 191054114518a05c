#include "framework/DialogPresenter.h"

#include <QApplication>
#include <QPointer>

#include "framework/Tlform.h"
#include "framework/Tlform_DisplayMsg.h"
#include "framework/Tlform_DisplayPrompt.h"
#include "services/ErrorLog.h"

namespace vistrelon {

namespace {

// Closing a dialog returns to the window it was shown over.
void ReturnTo(const QPointer<QWidget>& owner) {
  if (!owner || !owner->isVisible()) return;
  owner->raise();
  owner->activateWindow();
}

class WindowDialogs : public DialogPresenter {
 public:
  void ShowMessage(const std::string& text) override {
    auto* dialog = new Tlform_DisplayMsg(text);
    const QPointer<QWidget> owner = dialog->parentWidget();
    QApplication::beep();
    dialog->ShowModal();
    ReturnTo(owner);
  }
  int ShowPrompt(const std::string& question) override {
    auto* dialog = new Tlform_DisplayPrompt(question);
    const QPointer<QWidget> owner = dialog->parentWidget();
    QApplication::beep();
    const int result = dialog->ShowModal() == mrOK ? mrOK : mrCancel;
    ReturnTo(owner);
    return result;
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
    // This dialog is where failures are shown; one of its own has nowhere left to go. The
    // dialog frees itself when it closes, and the log was written first.
  }
}

int DisplayPrompt(const std::string& question) {
  try {
    return CurrentDialogPresenter().ShowPrompt(question) == mrOK ? mrOK : mrCancel;
  } catch (...) {
    // A question that cannot be asked counts as not confirmed.
    return mrCancel;
  }
}

}  // namespace vistrelon
