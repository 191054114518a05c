// The base form and the command form as a user and the windows that find each other see them.
#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "framework/Tlform.h"
#include "framework/Tlform_CXToolbar.h"
#include "services/AppSettings.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class FormTest : public testsupport::GuiTest {};

// A window that counts its reloads, as a list window does.
class CountingForm : public Tlform_CXToolbar {
 public:
  int refreshes = 0;
  // Counts each reload, which lets the tests see when and how often a reload happens.
  void RefreshData() override { ++refreshes; }
};

// Q_OBJECT gives this class its own meta-object class name, which FindFormByParam compares; the
// generated FormTest.moc included at the end supplies its code.
class TformViewParent : public Tlform {
  Q_OBJECT
};

TEST_F(FormTest, ParametersStoreCleanedValuesAndAreReadWithOrWithoutKeeping) {
  Tlform form;
  // The key is uppercased and the separator is removed from the value, so "1;2" is stored as "VIEW
  // #=12;".
  form.AddParam("View #", "1;2", ";");
  EXPECT_EQ(form.Params(), "VIEW #=12;");

  std::string value;
  // With the last argument true, the entry stays in Params after it is read.
  form.GetParam("VIEW #", ";", value, true);
  EXPECT_EQ(value, "12");
  EXPECT_EQ(form.Params(), "VIEW #=12;");
  // The key matches without regard to case, and a trailing "=" is accepted; false removes the
  // entry, leaving "".
  form.GetParam("view #=", ";", value, false);
  EXPECT_EQ(value, "12");
  EXPECT_EQ(form.Params(), "");
  // A key that is no longer present yields an empty value.
  form.GetParam("VIEW #", ";", value, false);
  EXPECT_EQ(value, "");

  // A key's own text inside the value is removed too, so the entry reads back.
  form.AddParam("NAME", "name of Name", "|");
  // "name of Name" loses both "name" and "Name", leaving " of ".
  form.GetParam("NAME", "|", value, true);
  EXPECT_EQ(value, " of ");
}

TEST_F(FormTest, FindFormByParamMatchesClassWithoutCaseAndValueExactly) {
  auto* view1 = new TformViewParent;
  view1->AddParam("VIEW #", "1", ";");
  auto* view2 = new TformViewParent;
  view2->AddParam("VIEW #", "2", ";");
  auto* other = new Tlform;
  other->AddParam("VIEW #", "2", ";");

  // The class name is compared without case; `other` holds the same pair but has a different
  // class, so it is not returned.
  EXPECT_EQ(FindFormByParam("tformviewparent", "VIEW #", "2", true, ";"), view2);
  EXPECT_EQ(FindFormByParam("TformViewParent", "VIEW #", "1", true, ";"), view1);
  // The value must match exactly, so "3" finds no window.
  EXPECT_EQ(FindFormByParam("TformViewParent", "VIEW #", "3", true, ";"), nullptr);
  // Keep leaves the parameters, so the same window is found again.
  EXPECT_EQ(FindFormByParam("TformViewParent", "VIEW #", "2", true, ";"), view2);
  EXPECT_EQ(view2->Params(), "VIEW #=2;");
}

TEST_F(FormTest, SavedBoundsRoundTripThroughTheSettingsFile) {
  auto* first = new Tlform;
  first->setObjectName("formBounds");
  first->SetSaveBounds(true);
  first->KeepPosition();
  first->show();
  first->move(123, 87);
  first->resize(641, 433);
  QPointer<Tlform> guard(first);
  // Closing writes the bounds to the settings section named by the objectName, because
  // SetSaveBounds was enabled.
  ASSERT_TRUE(first->close());
  // Runs the pending deferred deletions, so the freed form can be observed through the guard.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "a form is freed when it closes";

  Tlform second;
  second.setObjectName("FORMBOUNDS");  // the settings file compares sections without case
  QRect bounds;
  int state = -1;
  // The window was neither minimized nor maximized, and its state reads back as 0.
  second.LoadSavedBounds(bounds, state);
  EXPECT_EQ(bounds, QRect(123, 87, 641, 433));
  EXPECT_EQ(state, 0);
}

TEST_F(FormTest, SavedBoundsAreReadFromTheirFirstCharactersOnly) {
  struct Case {
    const char* left;
    const char* top;
    const char* width;
    const char* height;
    const char* state;
    QRect bounds;
    int windowState;
  } cases[] = {
      {"12345", "10", "2000", "900", "2", QRect(1234, 10, 2000, 900), 2},
      {"-1200", "0", "50", "", "27", QRect(-120, 0, 50, 0), 2},
      {"100", "0", "50", "20", "3", QRect(100, 0, 110, 20), 0},
      {"x", "30", "400", "12", "a", QRect(0, 30, 400, 40), 0},
  };
  for (const auto& c : cases) {
    // The same section is rewritten on each pass, so each new form reads only that case's values.
    const std::string section = "formCase";
    WriteSetting(section, "LEFT", c.left);
    WriteSetting(section, "TOP", c.top);
    WriteSetting(section, "WIDTH", c.width);
    WriteSetting(section, "HEIGHT", c.height);
    WriteSetting(section, "WINDOWSTATE", c.state);
    Tlform form;
    form.setObjectName(QString::fromStdString(section));
    QRect bounds;
    int state = -1;
    form.LoadSavedBounds(bounds, state);
    EXPECT_EQ(bounds, c.bounds) << c.left << " " << c.top << " " << c.width << " " << c.height;
    EXPECT_EQ(state, c.windowState) << c.state;
  }
}

TEST_F(FormTest, SizeLimitsAreSharesOfTheScreenAndNeedBothPercentages) {
  Tlform form;
  const QRect screen = ScreenGeometry(&form);
  // Every form gets a default minimum of 40 % of the screen in each direction, truncated to whole
  // pixels.
  EXPECT_EQ(form.minimumSize(), QSize(static_cast<int>(screen.width() * 0.4f),
                                      static_cast<int>(screen.height() * 0.4f)))
      << "every form starts at 40 %";
  // A minimum width share without a height share sets the minimum to 0 by 0.
  form.SetMinMaxPercent(40, 0, 0, 0);
  EXPECT_EQ(form.minimumSize(), QSize(0, 0)) << "a width share alone imposes nothing";
  form.SetMinMaxPercent(0, 0, 60, 50);
  EXPECT_EQ(form.maximumSize(), QSize(static_cast<int>(screen.width() * 0.6f),
                                      static_cast<int>(screen.height() * 0.5f)));
  // Zero shares lift the maximum back to QWIDGETSIZE_MAX.
  form.SetMinMaxPercent(0, 0, 0, 0);
  EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(FormTest, EscClosesOnlyAModalFormThatAllowsItAndF1AsksForHelp) {
  int helpCalls = 0;
  // The handler counts how often F1 asks for help and reports it as handled.
  SetApplicationHelpHandler([&] {
    ++helpCalls;
    return true;
  });
  auto* main = new Tlform;
  SetMainForm(main);
  ASSERT_TRUE(ShowActive(main));
  QTest::keyClick(main, Qt::Key_Escape);
  EXPECT_TRUE(main->isVisible()) << "Esc on a modeless form does nothing";
  QTest::keyClick(main, Qt::Key_F1);
  EXPECT_EQ(helpCalls, 1);
  // Shift+F1 does not count as a help request.
  QTest::keyClick(main, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_EQ(helpCalls, 1);

  // A modal form: Shift+Esc does nothing, Esc closes it only with EscapeCloses.
  for (const bool escapeCloses : {false, true}) {
    // The form is parented to main and flagged as a Dialog, so ShowModal runs it as a modal form.
    auto* dialog = new Tlform(main);
    dialog->setWindowFlag(Qt::Dialog);
    if (escapeCloses) dialog->EnableEscapeClose();
    QPointer<Tlform> guard(dialog);
    int pressed = 0;
    // Queued into the modal loop: Shift+Esc first, then a plain Esc.
    QTimer::singleShot(0, [&] {
      QTest::keyClick(dialog, Qt::Key_Escape, Qt::ShiftModifier);
      ++pressed;
      QTest::keyClick(dialog, Qt::Key_Escape);
      ++pressed;
      // A form still open after Esc is correct only without EscapeCloses; it is then closed by
      // hand so ShowModal returns.
      if (guard && guard->isVisible()) {
        EXPECT_FALSE(escapeCloses);
        guard->close();
      }
    });
    dialog->ShowModal();
    EXPECT_EQ(pressed, 2);
  }
  SetApplicationHelpHandler(nullptr);
  SetMainForm(nullptr);
}

TEST_F(FormTest, DataChangedElsewhereIsReloadedAtTheNextActivation) {
  auto* list = new CountingForm;
  auto* editor = new Tlform;
  // The editor's data-change notices go to the list window.
  editor->SetNotifyHandle(list);
  ASSERT_TRUE(ShowActive(list));
  ASSERT_TRUE(ShowActive(editor));
  // The notice only flags the list, so nothing reloads while the editor is in front.
  editor->SendDataRefreshNeeded();
  EXPECT_EQ(list->refreshes, 0) << "nothing reloads before the list is activated";
  ASSERT_TRUE(ShowActive(list));
  EXPECT_EQ(list->refreshes, 1);
  ASSERT_TRUE(ShowActive(editor));
  ASSERT_TRUE(ShowActive(list));
  EXPECT_EQ(list->refreshes, 1) << "the flag was cleared by the reload";
}

TEST_F(FormTest, GoToListsTheOtherVisibleWindowsSortedAndActivatesTheChosenOne) {
  auto* self = new CountingForm;
  self->setWindowTitle("Main");
  ASSERT_TRUE(ShowActive(self));
  std::vector<Tlform*> others;
  // The titles include a duplicate and an empty string; both "Alpha" entries are listed, while the
  // untitled window is left out.
  for (const char* title : {"Zulu", "Alpha", "Mike", "Alpha", ""}) {
    auto* w = new Tlform;
    w->setWindowTitle(title);
    w->show();
    others.push_back(w);
  }
  // Never shown, so it must not appear in the menu.
  auto* hidden = new Tlform;
  hidden->setWindowTitle("Hidden");
  ASSERT_TRUE(ShowActive(self));

  self->shr_Action_On_Execute(self->actWindow);  // what opening the Window menu does
  QStringList entries;
  for (auto* a : self->mnuWindowGoto->actions())
    if (!a->isSeparator()) entries << a->text();
  // Sorted by title, with the calling window, the hidden window and the untitled window left out.
  EXPECT_EQ(entries, QStringList({"Alpha", "Alpha", "Mike", "Zulu"}));
  EXPECT_TRUE(self->mnuWindowGoto->isEnabled());

  QAction* mike = nullptr;
  for (auto* a : self->mnuWindowGoto->actions())
    if (a->text() == "Mike") mike = a;
  ASSERT_NE(mike, nullptr);
  // Triggering "Mike" activates others[2], the window created with that title.
  mike->trigger();
  EXPECT_TRUE(QTest::qWaitForWindowActive(others[2]));

  for (auto* w : others) w->hide();
  ASSERT_TRUE(ShowActive(self));
  self->shr_Action_On_Execute(self->actWindow);
  // With no other visible windows, the goto submenu is disabled.
  EXPECT_FALSE(self->mnuWindowGoto->isEnabled());
}

TEST_F(FormTest, ViewMenuChecksFollowWhatIsVisibleAndDisabledCommandsDoNothing) {
  auto* form = new CountingForm;
  ASSERT_TRUE(ShowActive(form));
  form->pnlBanner->show();  // changed by code, not through the menu
  // Opening the View menu sets the checks from what is actually visible.
  form->shr_Action_On_Execute(form->actView);
  EXPECT_TRUE(form->actViewShowBanner->isChecked());
  EXPECT_TRUE(form->actViewShowToolBar->isChecked());

  form->actViewShowStatusBar->trigger();
  EXPECT_FALSE(form->stbDefault->isVisible());
  form->actViewShowStatusBar->setEnabled(false);
  // A disabled QAction ignores trigger(), so the status bar stays hidden.
  form->actViewShowStatusBar->trigger();
  EXPECT_FALSE(form->stbDefault->isVisible());

  // A command of a window that is not in front does not run.
  auto* front = new Tlform;
  ASSERT_TRUE(ShowActive(front));
  // The form is no longer in front, so its command is ignored and the toolbar stays visible.
  form->actViewShowToolBar->trigger();
  EXPECT_TRUE(form->tlbMainToolbar->isVisible());
}

}  // namespace
}  // namespace vistrelon

#include "FormTest.moc"
