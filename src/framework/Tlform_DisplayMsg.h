// The message dialog: a text with the information icon and a Close button (Esc closes it).
#pragma once

#include "framework/Tlform_NoticeDialog.h"

namespace vistrelon {

class Tlform_DisplayMsg : public Tlform_NoticeDialog {
  Q_OBJECT

 public:
  explicit Tlform_DisplayMsg(const std::string& text);
  void ApplyLanguage() override;

  QPushButton* btnClose = nullptr;
};

}  // namespace vistrelon
