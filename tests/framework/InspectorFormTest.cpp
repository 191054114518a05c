// The record-editor base: its commands reach the three operations of a descendant, edits mark
// the record modified, and InitInspector resets the rows.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <vector>

#include "framework/Tlform_InspDB.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

// Records what the base hands to a descendant.
class RecordingEditor : public Tlform_InspDB {
 public:
  RecordingEditor() {
    // Builds a category with a text row and a check row on the inherited inspector, so the editor
    // has fields to edit.
    category = theInspector->AddCategory("category", "Details");
    name = theInspector->AddRow(category, "name", Tlinspector::RowKind::Text, "Name");
    flag = theInspector->AddRow(category, "flag", Tlinspector::RowKind::Check, "Flag");
  }
  // Each edit kind is recorded as is, a refresh as 100 and a navigation as 200 plus its kind, so
  // the three operations can be told apart.
  void OnEditAction(int kind) override { calls.push_back(kind); }
  void OnRefreshRecord() override { calls.push_back(100); }
  void OnNavigate(int kind) override { calls.push_back(200 + kind); }
  // Records the modified flag at every state update, which shows whether an edit was marked before
  // the update ran.
  void SyncActionStates() override { modifiedAtSync.push_back(GetRecordModified()); }

  Tlinspector::Row *category, *name, *flag;
  std::vector<int> calls;
  std::vector<bool> modifiedAtSync;
};

class InspectorFormTest : public testsupport::GuiTest {
 protected:
  RecordingEditor* Open() {
    auto* editor = new RecordingEditor;
    EXPECT_TRUE(ShowActive(editor));
    return editor;
  }
};

TEST_F(InspectorFormTest, EveryCommandReachesItsOperationAndADisabledOneNothing) {
  RecordingEditor* editor = Open();
  // Each command is paired with the value the editor is expected to record when it runs.
  const std::pair<QAction*, int> commands[] = {
      {editor->actEditInsert, kEditInsert},
      {editor->actEditModify, kEditModify},
      {editor->actEditDelete, kEditDelete},
      {editor->actEditCopy, kEditCopy},
      {editor->actEditUndo, kEditUndo},
      {editor->actEditClear, kEditClear},
      {editor->actViewRefresh, 100},
      {editor->actNavigateFirst, 200 + kNavigateFirst},
      {editor->actNavigatePrior, 200 + kNavigatePrior},
      {editor->actNavigateNext, 200 + kNavigateNext},
      {editor->actNavigateLast, 200 + kNavigateLast},
  };
  for (const auto& [action, expected] : commands) {
    editor->calls.clear();
    action->trigger();
    EXPECT_EQ(editor->calls, std::vector<int>({expected})) << action->objectName().toStdString();
    action->setEnabled(false);
    editor->calls.clear();
    // Calling the handler directly skips QAction's own disabled check, so the base class must
    // refuse the disabled command itself.
    editor->shr_Action_On_Execute(action);
    EXPECT_TRUE(editor->calls.empty()) << "disabled: " << action->objectName().toStdString();
  }
  // The Navigate menu sits between Print and Tools.
  QStringList menus;
  for (auto* a : editor->menuBar()->actions()) menus << a->text();
  // The Navigate menu must directly follow Print in the menu bar.
  EXPECT_EQ(menus.indexOf(editor->actNavigate->text()),
            menus.indexOf(editor->actPrint->text()) + 1);
  EXPECT_FALSE(editor->actPrintPrintListing->isVisible());
  EXPECT_EQ(editor->windowTitle(), "Edit URL");
  EXPECT_EQ(editor->actNavigateFirst->text(), "First");
}

TEST_F(InspectorFormTest, AnEditMarksTheRecordBeforeTheActionStatesAreUpdated) {
  RecordingEditor* editor = Open();
  // The second argument 0 leaves the divider in place; the first focuses the name row.
  editor->InitInspector(editor->theInspector->IndexOf(editor->name), 0);
  EXPECT_EQ(editor->theInspector->FocusedRow(), editor->name);
  auto* edit = qobject_cast<QLineEdit*>(
      editor->theInspector->indexWidget(editor->theInspector->currentIndex()));
  ASSERT_NE(edit, nullptr) << "focusing a row opens its editor";
  // Cleared so only the state updates caused by the typing are recorded.
  editor->modifiedAtSync.clear();
  QTest::keyClicks(edit, "x");
  ASSERT_FALSE(editor->modifiedAtSync.empty());
  // The very first update already sees true, so the record is marked modified before the action
  // states update.
  EXPECT_TRUE(editor->modifiedAtSync.front());
  EXPECT_TRUE(editor->GetRecordModified());

  // A value set by the program shows in the open editor and does not count as an edit.
  editor->InitInspector(editor->theInspector->IndexOf(editor->name), 0);
  editor->name->SetText("Stored");
  edit = qobject_cast<QLineEdit*>(
      editor->theInspector->indexWidget(editor->theInspector->currentIndex()));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "Stored");
  // Committing the open editor writes back the same value, which is not an edit, so the record
  // stays unmodified.
  editor->theInspector->PostEditor();
  EXPECT_EQ(editor->name->Text(), "Stored");
  EXPECT_FALSE(editor->GetRecordModified());
}

TEST_F(InspectorFormTest, InitInspectorEmptiesTheRowsAndFocusesOnlyARowThatExists) {
  RecordingEditor* editor = Open();
  // Both -1 and RowCount() are outside the row range, so neither one focuses a row.
  for (int index : {-1, editor->theInspector->RowCount()}) {
    // Each pass first dirties everything that InitInspector is expected to reset.
    editor->theInspector->setCurrentItem(nullptr);
    editor->name->SetText("text");
    editor->flag->SetText("1");
    editor->SetRecordModified(true);
    editor->theInspector->SetEditing(false);
    editor->InitInspector(index, 0);
    EXPECT_EQ(editor->theInspector->FocusedRow(), nullptr) << index;
    EXPECT_EQ(editor->name->Text(), "");
    EXPECT_EQ(editor->flag->Text(), "");
    EXPECT_FALSE(editor->GetRecordModified());
    // InitInspector also turns editing on.
    EXPECT_TRUE(editor->theInspector->Editing());
  }

  // The divider: 0 leaves it; 45 % of a client width of 601 is 270.
  editor->theInspector->SetDividerPos(123);
  editor->InitInspector(-1, 0);
  EXPECT_EQ(editor->theInspector->DividerPos(), 123);
  auto* inspector = editor->theInspector;
  // Widening by the frame difference makes the viewport exactly 601 pixels wide.
  inspector->setFixedWidth(inspector->width() + 601 - inspector->viewport()->width());
  // Processing events lets the new width reach the viewport before it is measured.
  QCoreApplication::processEvents();
  ASSERT_EQ(inspector->viewport()->width(), 601);
  editor->InitInspector(-1, 45);
  EXPECT_EQ(inspector->DividerPos(), 270);
}

}  // namespace
}  // namespace vistrelon
