// The inspector as the record editor uses it: categories, text, masked, check and pick rows,
// read-only rows, the edit events and the divider.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include "framework/Tlinspector.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class InspectorTest : public testsupport::GuiTest {
 protected:
  // Each test starts with a camera category (text, check and pick rows), a security category with
  // a masked row, and a hidden read-only key row outside any category.
  void SetUp() override {
    GuiTest::SetUp();
    inspector = new Tlinspector;
    inspector->resize(600, 400);
    auto* camera = inspector->AddCategory("inspCameraDetails", "Camera Details");
    description =
        inspector->AddRow(camera, "inspDescription", Tlinspector::RowKind::Text, "Description");
    // Typing in the description row stops at 10 characters.
    description->maxLength = 10;
    enabled = inspector->AddRow(camera, "inspEnabled", Tlinspector::RowKind::Check, "Enabled");
    model = inspector->AddRow(camera, "inspCameraModel", Tlinspector::RowKind::Pick, "Model");
    model->pickItems = {"< ? >", "Axis 2100", "Panasonic BL-C1"};
    auto* security = inspector->AddCategory("inspSecurityDetails", "Security");
    password = inspector->AddRow(security, "inspPassword", Tlinspector::RowKind::Text, "Password");
    password->masked = true;
    // A null category puts the key row at the top level.
    key = inspector->AddRow(nullptr, "inspViewGUID", Tlinspector::RowKind::Text, "Key");
    key->SetVisible(false);
    key->SetReadOnly(true);
    inspector->SetEditing(true);
    ASSERT_TRUE(ShowActive(inspector));
  }
  void TearDown() override {
    // The inspector has no parent, so the fixture deletes it itself.
    delete inspector;
    GuiTest::TearDown();
  }
  QLineEdit* OpenLineEdit() {
    // The editor widget open on the focused row, or null when no editor is open.
    return qobject_cast<QLineEdit*>(inspector->indexWidget(inspector->currentIndex()));
  }

  Tlinspector* inspector = nullptr;
  Tlinspector::Row *description, *enabled, *model, *password, *key;
};

TEST_F(InspectorTest, RowsAreKeptInOrderAndFoundByName) {
  // Two categories and five rows make 7, and the description row follows its category at index 1.
  EXPECT_EQ(inspector->RowCount(), 7);
  EXPECT_EQ(inspector->IndexOf(description), 1);
  // Rows are found by name without regard to case.
  EXPECT_EQ(inspector->FindRow("INSPPASSWORD"), password);
  EXPECT_EQ(inspector->RowAt(0)->Kind(), Tlinspector::RowKind::Category);
  EXPECT_FALSE(key->Visible());
}

TEST_F(InspectorTest, TypingSignalsEachChangeAndTheAcceptedValue) {
  // EditChange is counted for each accepted keystroke, and Edited only when a value is accepted.
  QSignalSpy changes(inspector, &Tlinspector::EditChange);
  QSignalSpy edits(inspector, &Tlinspector::Edited);
  inspector->SetFocusedRow(description);
  EXPECT_EQ(inspector->FocusedRow(), description);
  QLineEdit* edit = OpenLineEdit();
  ASSERT_NE(edit, nullptr);
  // Of these 17 characters only the first 10, "Front Door", are taken, so there are 10 changes.
  QTest::keyClicks(edit, "Front Door Camera");
  EXPECT_EQ(changes.count(), 10) << "the limit stops the typing at 10 characters";
  EXPECT_EQ(edits.count(), 0);
  // Accepting the editor stores the text and emits Edited once, with the row as its argument.
  inspector->PostEditor();
  EXPECT_EQ(description->Text(), "Front Door");
  ASSERT_EQ(edits.count(), 1);
  EXPECT_EQ(edits.at(0).at(0).value<Tlinspector::Row*>(), description);

  // The password row takes text hidden.
  inspector->SetFocusedRow(password);
  edit = OpenLineEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

TEST_F(InspectorTest, CheckRowsToggleBetweenTheirTwoValuesAndReadOnlyRowsDoNot) {
  QSignalSpy edits(inspector, &Tlinspector::Edited);
  // Starting from "0", each Space switches the value between "0" and "1" and emits Edited.
  enabled->SetText("0");
  inspector->SetFocusedRow(enabled);
  QTest::keyClick(inspector, Qt::Key_Space);
  EXPECT_EQ(enabled->Text(), "1");
  QTest::keyClick(inspector, Qt::Key_Space);
  EXPECT_EQ(enabled->Text(), "0");
  EXPECT_EQ(edits.count(), 2);

  // A read-only row ignores Space, so the value stays "0".
  enabled->SetReadOnly(true);
  QTest::keyClick(inspector, Qt::Key_Space);
  EXPECT_EQ(enabled->Text(), "0");
  inspector->SetEditing(false);
  inspector->SetFocusedRow(description);
  EXPECT_EQ(OpenLineEdit(), nullptr) << "no editor while editing is off";
}

TEST_F(InspectorTest, APickRowOffersOnlyItsEntries) {
  inspector->SetFocusedRow(model);
  auto* combo = qobject_cast<QComboBox*>(inspector->indexWidget(inspector->currentIndex()));
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->count(), 3);
  QSignalSpy edits(inspector, &Tlinspector::Edited);
  combo->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so the user's choice is completed by emitting it
  // directly.
  emit combo->activated(1);
  EXPECT_EQ(model->Text(), "Axis 2100");
  EXPECT_EQ(edits.count(), 1);
}

TEST_F(InspectorTest, TheDividerFollowsTheMouse) {
  // The press at 201 is next to the divider at 200; dragging to 290 with the button held moves the
  // divider there.
  inspector->SetDividerPos(200);
  QWidget* area = inspector->viewport();
  // A y position inside the first row, so the press lands on a row.
  const int y = inspector->visualItemRect(inspector->topLevelItem(0)).center().y();
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(201, y));
  // The move event is built by hand so it reports the left button as held during the drag.
  QMouseEvent move(QEvent::MouseMove, QPointF(290, y), area->mapToGlobal(QPointF(290, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(290, y));
  EXPECT_EQ(inspector->DividerPos(), 290);
}

TEST_F(InspectorTest, EnterAndTabMoveToTheNextValueRowOverCategories) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
    SCOPED_TRACE(QTest::toString(QKeySequence(key)));
    for (auto* row : {description, enabled, model, password}) row->SetText(QString());
    inspector->SetFocusedRow(description);
    // The typing goes to the description row's open editor, which has the keyboard focus.
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QTest::keyClick(QApplication::focusWidget(), key);
    // Settle lets the queued focus and editor changes finish before the rows are checked.
    Settle();
    EXPECT_EQ(description->Text(), "abc") << "the value is accepted on the way";
    EXPECT_EQ(inspector->FocusedRow(), enabled);
    QTest::keyClick(QApplication::focusWidget(), key);  // a check row has no editor
    Settle();
    ASSERT_EQ(inspector->FocusedRow(), model);
    QTest::keyClick(QApplication::focusWidget(), key);  // the closed pick list
    Settle();
    ASSERT_EQ(inspector->FocusedRow(), password) << "the Security category is stepped over";
    QTest::keyClicks(QApplication::focusWidget(), "pw");
    ASSERT_NE(OpenLineEdit(), nullptr);
    EXPECT_EQ(OpenLineEdit()->text(), "pw") << "typing lands in the row that has the focus";
    inspector->PostEditor();
    EXPECT_EQ(password->Text(), "pw");
  }
  // Back Tab steps over the category too.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  Settle();
  EXPECT_EQ(inspector->FocusedRow(), model);
}

TEST_F(InspectorTest, TypingAfterAPickGoesToTheRowMovedTo) {
  enum class Leave { Tab, Enter, Click };
  for (const Leave how : {Leave::Tab, Leave::Enter, Leave::Click}) {
    SCOPED_TRACE(static_cast<int>(how));
    model->SetText(QString());
    password->SetText(QString());
    inspector->SetFocusedRow(model);
    // Focusing a pick row puts the keyboard focus on its combo box.
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(combo, nullptr);
    // Chosen from the open list with the keyboard, as the operator does.
    combo->showPopup();
    Settle();
    // Down moves from "< ? >" to "Axis 2100", and Return picks it.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(model->Text(), "Axis 2100");
    if (how == Leave::Click) {
      // Column 1 of child 0 under top-level item 1, the Security category, is the value cell of
      // the password row.
      const QRect value =
          inspector->visualRect(inspector->model()->index(0, 1, inspector->model()->index(1, 0)));
      QTest::mouseClick(inspector->viewport(), Qt::LeftButton, {}, value.center());
    } else {
      QTest::keyClick(QApplication::focusWidget(),
                      how == Leave::Tab ? Qt::Key_Tab : Qt::Key_Return);
    }
    Settle();
    ASSERT_EQ(inspector->FocusedRow(), password);
    // The typing must reach the password row's editor and not the pick's combo.
    QTest::keyClicks(QApplication::focusWidget(), "pw");
    inspector->PostEditor();
    EXPECT_EQ(password->Text(), "pw");
    EXPECT_EQ(model->Text(), "Axis 2100") << "the pick keeps its entry";
  }
}

}  // namespace
}  // namespace vistrelon
