// The prompt dialog: a question with the question icon, answered with OK or Cancel. Esc does
// not close it.
#pragma once

#include "framework/Tlform_NoticeDialog.h"

namespace vistrelon {

class Tlform_DisplayPrompt : public Tlform_NoticeDialog {
  Q_OBJECT

 public:
  explicit Tlform_DisplayPrompt(const std::string& question);

  QPushButton* btn1 = nullptr;  // unused by the OK/Cancel question, hidden
  QPushButton* btn2 = nullptr;  // OK
  QPushButton* btn3 = nullptr;  // Cancel
};

}  // namespace vistrelon
