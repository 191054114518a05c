// The message and prompt dialogs. Every message the program shows goes through DisplayMsg or
// DisplayPrompt, and those through one presenter: the real dialogs by default, a recorder that
// answers for the user in tests.
#pragma once

#include <string>

namespace vistrelon {

class DialogPresenter {
 public:
  virtual ~DialogPresenter() = default;
  // Shows the text modally until the user closes it.
  virtual void ShowMessage(const std::string& text) = 0;
  // Asks the question with OK and Cancel; mrOK (1) for OK, mrCancel (2) for anything else.
  virtual int ShowPrompt(const std::string& question) = 0;
};

// Replaces the presenter (nullptr: the real dialogs again). The caller keeps ownership.
void SetDialogPresenter(DialogPresenter* presenter);
DialogPresenter& CurrentDialogPresenter();

// Shows the text; with log set, writes it to the error log first, so the entry exists even if
// showing fails. Never raises.
void DisplayMsg(const std::string& text, bool log);
// Asks the question; 1 for OK, 2 for Cancel, closing the dialog otherwise, or a failure.
int DisplayPrompt(const std::string& question);

}  // namespace vistrelon
