// Every window's menu bar, in every language of the shipped translation file: each visible
// heading opens with Alt and a letter that no other heading of that bar uses.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

#include "app/TformEditURL.h"
#include "app/TformMain.h"
#include "app/TformPlayAVIFile.h"
#include "app/TformViewParent.h"
#include "framework/MenuMnemonics.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_VPE.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

// GuiTest's own setup and teardown, run under this test's name; the fixture adds nothing of its
// own.
class MenuLettersTest : public testsupport::GuiTest {};

TEST_F(MenuLettersTest, EveryHeadingOfEveryWindowHasALetterOfItsOwnInEveryLanguage) {
  OpenDatabase();
  auto* main = new TformMain;  // loads the translation file
  ASSERT_TRUE(ShowActive(main));
  ASSERT_NE(ShowForm_ViewParent(main, 1), nullptr);
  ASSERT_NE(ShowForm_EditURL(main, "", "", false), nullptr);
  ShowForm_PlayAVIFile(main, 0);
  // The report gets its one column before ShowForm_CustomReport takes it over through the moved
  // pointer.
  auto report = std::make_unique<TCustomReport>();
  report->SetReportColumns({"A"}, {100}, {0});
  ASSERT_NE(ShowForm_CustomReport(std::move(report), "T", "T", false), nullptr);

  // Only top-level Tlform_CXToolbar forms are kept (embedded forms fail isWindow), so five matches
  // the five windows opened above; a missing or extra window fails the assertion.
  std::vector<Tlform_CXToolbar*> windows;
  for (auto* form : Tlform::OpenForms())
    if (auto* w = qobject_cast<Tlform_CXToolbar*>(form); w && w->isWindow()) windows.push_back(w);
  ASSERT_EQ(windows.size(), 5u);

  for (const char* language : {"EN", "FR", "IT", "SP"}) {
    // The language is applied to every open form before any menu text is read, so each window's
    // headings are the new language's.
    SetCurrentLanguage(language, false);
    ApplyLanguageToAllForms();
    for (Tlform_CXToolbar* window : windows) {
      QStringList letters, headings;
      for (QAction* heading : window->menuBar()->actions()) {
        if (!heading->isVisible() || heading->isSeparator()) continue;
        const QString text = heading->text();
        headings << text;
        // Counts lone ampersands, since each "&&" is a literal ampersand worth two: "&Fichier"
        // gives 1 - 0 = 1, and "R&&D &Aide" gives 3 - 2 = 1.
        EXPECT_EQ(text.count('&') - 2 * text.count("&&"), 1)
            << language << " " << window->objectName().toStdString() << ": " << text.toStdString();
        const QString letter = MnemonicOf(text);
        EXPECT_FALSE(letter.isEmpty()) << text.toStdString();
        // letters holds the letters of this bar's earlier headings only, and the failure message
        // shows the headings collected so far.
        EXPECT_FALSE(letters.contains(letter))
            << language << " " << window->objectName().toStdString() << ": "
            << headings.join(" ").toStdString();
        letters << letter;
      }
      // With fewer than two headings the uniqueness check above would compare nothing.
      EXPECT_GE(headings.size(), 2) << window->objectName().toStdString();
    }
  }

  // The letter opens its menu: Alt+A and Alt+D in the French main window.
  SetCurrentLanguage("FR", false);
  ApplyLanguageToAllForms();
  for (QMenu* menu : {main->mnuView, main->mnuHelp}) {
    // The main window is made active again for each menu, because the previous menu's popup took
    // focus.
    ASSERT_TRUE(ShowActive(main));
    Settle();
    QSignalSpy opened(menu, &QMenu::aboutToShow);
    const QString letter = MnemonicOf(menu->menuAction()->text());
    // The mnemonic is sent as its lowercase Latin-1 key with Alt held, the way a user types it.
    QTest::keyClick(main, letter.at(0).toLower().toLatin1(), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened.count() > 0; }))
        << menu->menuAction()->text().toStdString();
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    Settle();
  }
}

}  // namespace
}  // namespace vistrelon
