// The Alt letters of a menu bar: one per visible heading, unique in the bar, kept up to date
// when headings change.
#include <QMenu>
#include <QMenuBar>

#include "framework/MenuMnemonics.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class MenuMnemonicsTest : public testsupport::GuiTest {};

TEST_F(MenuMnemonicsTest, TheMarkerIsReadAndRemovedWithDoubledAmpersandsKept) {
  struct Case {
    const char* text;
    const char* plain;
    const char* letter;
  };
  const Case cases[] = {
      {"&File", "File", "F"}, {"Ai&de", "Aide", "D"},        {"Save && &Quit", "Save & Quit", "Q"},
      {"A&&B", "A&B", ""},    {"Trailing&", "Trailing", ""}, {"none", "none", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithoutMnemonic(c.text), c.plain) << c.text;
    EXPECT_EQ(MnemonicOf(c.text), c.letter) << c.text;
  }
}

TEST_F(MenuMnemonicsTest, EveryVisibleHeadingGetsAFreeLetterPreferringWordStarts) {
  struct Case {
    std::vector<const char*> headings;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      // The French main window: Affichage and Aide both begin with A.
      {{"Système", "Édition", "Affichage", "Imprimer", "Outils", "Fenêtre", "Aide"},
       {"&Système", "&Édition", "&Affichage", "&Imprimer", "&Outils", "&Fenêtre", "Ai&de"}},
      // A later word's first letter before any other letter; case does not matter.
      {{"View", "very Tall"}, {"&View", "very &Tall"}},
      // Nothing free: no letter at all rather than a shared one.
      {{"ab", "ba", "a"}, {"&ab", "&ba", "a"}},
      // A literal ampersand stays one.
      {{"Tools & Options", "Tab"}, {"&Tools && Options", "T&ab"}},
  };
  for (const auto& c : cases) {
    QMenuBar bar;
    for (const char* heading : c.headings)
      bar.addMenu(QString::fromUtf8(heading).replace("&", "&&"));
    AssignMenuMnemonics(&bar);
    QStringList texts;
    for (QAction* a : bar.actions()) texts << a->text();
    QStringList expected;
    for (const char* e : c.expected) expected << QString::fromUtf8(e);
    EXPECT_EQ(texts, expected);
  }
}

TEST_F(MenuMnemonicsTest, TheLettersFollowRenamedHiddenAndAddedHeadings) {
  QMenuBar bar;
  QMenu* view = bar.addMenu("View");
  QMenu* edit = bar.addMenu("Edit");
  KeepMenuMnemonics(&bar);
  EXPECT_EQ(view->menuAction()->text(), "&View");
  EXPECT_EQ(edit->menuAction()->text(), "&Edit");

  view->menuAction()->setText("Affichage");  // another language
  edit->menuAction()->setText("Aide");
  EXPECT_EQ(view->menuAction()->text(), "&Affichage");
  EXPECT_EQ(edit->menuAction()->text(), "A&ide");

  view->menuAction()->setVisible(false);  // a window hides a menu: its letter is free again
  EXPECT_EQ(view->menuAction()->text(), "Affichage");
  EXPECT_EQ(edit->menuAction()->text(), "&Aide");

  QMenu* added = bar.addMenu("Again");
  EXPECT_EQ(added->menuAction()->text(), "A&gain");
}

}  // namespace
}  // namespace vistrelon
