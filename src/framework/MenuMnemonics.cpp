/*
 * Marks the Alt letters of a menu bar's headings and keeps them marked. AssignMenuMnemonics strips
 * each heading's old marker, picks a letter that is not yet used in the bar, escapes literal
 * ampersands and writes the text back. KeepMenuMnemonics attaches a single filter object to the
 * bar. That object reruns the assignment whenever a heading is added, changed or removed, and its
 * busy flag stops the heading changes of its own pass from starting another pass.
 */
#include "framework/MenuMnemonics.h"

#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <QSet>

namespace vistrelon {

namespace {

// Doubles every ampersand so that a literal one stays literal once a marker is added: "R&D"
// becomes "R&&D".
QString Escaped(const QString& text) {
  QString escaped = text;
  return escaped.replace("&", "&&");
}

bool Letter(QChar c) {
  return c.isLetterOrNumber();
}

// Re-letters the bar after every change of its headings; the changes it makes itself are not
// taken up again.
class MnemonicKeeper : public QObject {
 public:
  explicit MnemonicKeeper(QMenuBar* bar) : QObject(bar), bar_(bar) {
    setObjectName(kName);
    bar->installEventFilter(this);
  }

  static constexpr const char* kName = "menuMnemonicKeeper";

  // The filter never swallows an event. The busy flag is set around the pass, so events raised by
  // its own setText calls are let through without starting another pass.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && !busy_ &&
        (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged ||
         event->type() == QEvent::ActionRemoved)) {
      busy_ = true;
      AssignMenuMnemonics(bar_);
      busy_ = false;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QMenuBar* bar_;
  bool busy_ = false;
};

}  // namespace

// A single "&" is dropped and "&&" becomes "&": "Save &&&As" gives "Save &As". A trailing "&" is
// also dropped.
QString WithoutMnemonic(const QString& text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        plain += '&';
        ++i;
      }
      continue;
    }
    plain += text[i];
  }
  return plain;
}

// Pairs of "&&" are skipped, so "&&Edit" has no letter while "Fi&le" gives "L". A trailing "&" is
// ignored because the loop stops before the last character.
QString MnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return QString(text[i + 1]).toUpper();
    ++i;
  }
  return {};
}

// Two passes are made over the plain text. The first takes a free character at the start of a
// word, and the second takes any free letter or digit. With "File" followed by "Format", "F" is
// taken, so the second heading becomes "F&ormat".
void AssignMenuMnemonics(QMenuBar* bar) {
  if (!bar) return;
  QSet<QString> used;
  for (QAction* heading : bar->actions()) {
    if (heading->isSeparator()) continue;
    const QString plain = WithoutMnemonic(heading->text());
    qsizetype chosen = -1;
    if (heading->isVisible()) {
      const auto free = [&](qsizetype i) {
        return Letter(plain[i]) && !used.contains(QString(plain[i]).toUpper());
      };
      for (qsizetype i = 0; i < plain.size() && chosen < 0; ++i)
        if ((i == 0 || !Letter(plain[i - 1])) && free(i)) chosen = i;
      for (qsizetype i = 0; i < plain.size() && chosen < 0; ++i)
        if (free(i)) chosen = i;
    }
    QString text;
    if (chosen < 0) {
      text = Escaped(plain);
    } else {
      used.insert(QString(plain[chosen]).toUpper());
      text = Escaped(plain.left(chosen)) + "&" + Escaped(plain.mid(chosen));
    }
    // Text that is unchanged is not set again, so no further change event is raised.
    if (heading->text() != text) heading->setText(text);
  }
}

// The keeper is looked up by name among the bar's direct children, so repeated calls install only
// one. As the bar's child, it is destroyed with the bar.
void KeepMenuMnemonics(QMenuBar* bar) {
  if (!bar || bar->findChild<QObject*>(MnemonicKeeper::kName, Qt::FindDirectChildrenOnly)) return;
  new MnemonicKeeper(bar);
  AssignMenuMnemonics(bar);
}

}  // namespace vistrelon
