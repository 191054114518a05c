// The Alt letters of a menu bar: every visible heading gets a letter of its own, given again
// whenever a heading's text or visibility changes (a language switch, a window hiding a menu).
#pragma once

#include <QString>

class QMenuBar;

namespace vistrelon {

// The text without its Alt-letter marker; a doubled "&&" is a literal "&".
QString WithoutMnemonic(const QString& text);
// The letter that Alt opens the heading with (upper case); empty when it has none.
QString MnemonicOf(const QString& text);

// Marks one letter in each visible heading, unique in the bar without regard to case: the first
// letter of a word when one is free, otherwise any free letter or digit of the heading. A
// heading without a free letter gets none; hidden headings carry none.
void AssignMenuMnemonics(QMenuBar* bar);
// Keeps the bar's headings lettered from now on.
void KeepMenuMnemonics(QMenuBar* bar);

}  // namespace vistrelon
