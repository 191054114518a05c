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
  void SetUp() override {
    GuiTest::SetUp();
    inspector = new Tlinspector;
    inspector->resize(600, 400);
    auto* camera = inspector->AddCategory("inspCameraDetails", "Camera Details");
    description =
        inspector->AddRow(camera, "inspDescription", Tlinspector::RowKind::Text, "Description");
    description->maxLength = 10;
    enabled = inspector->AddRow(camera, "inspEnabled", Tlinspector::RowKind::Check, "Enabled");
    model = inspector->AddRow(camera, "inspCameraModel", Tlinspector::RowKind::Pick, "Model");
    model->pickItems = {"< ? >", "Axis 2100", "Panasonic BL-C1"};
    auto* security = inspector->AddCategory("inspSecurityDetails", "Security");
    password = inspector->AddRow(security, "inspPassword", Tlinspector::RowKind::Text, "Password");
    password->masked = true;
    key = inspector->AddRow(nullptr, "inspViewGUID", Tlinspector::RowKind::Text, "Key");
    key->SetVisible(false);
    key->SetReadOnly(true);
    inspector->SetEditing(true);
    ASSERT_TRUE(ShowActive(inspector));
  }
  void TearDown() override {
    delete inspector;
    GuiTest::TearDown();
  }
  QLineEdit* OpenLineEdit() {
    return qobject_cast<QLineEdit*>(inspector->indexWidget(inspector->currentIndex()));
  }

  Tlinspector* inspector = nullptr;
  Tlinspector::Row *description, *enabled, *model, *password, *key;
};

TEST_F(InspectorTest, RowsAreKeptInOrderAndFoundByName) {
  EXPECT_EQ(inspector->RowCount(), 7);
  EXPECT_EQ(inspector->IndexOf(description), 1);
  EXPECT_EQ(inspector->FindRow("INSPPASSWORD"), password);
  EXPECT_EQ(inspector->RowAt(0)->Kind(), Tlinspector::RowKind::Category);
  EXPECT_FALSE(key->Visible());
}

TEST_F(InspectorTest, TypingSignalsEachChangeAndTheAcceptedValue) {
  QSignalSpy changes(inspector, &Tlinspector::EditChange);
  QSignalSpy edits(inspector, &Tlinspector::Edited);
  inspector->SetFocusedRow(description);
  EXPECT_EQ(inspector->FocusedRow(), description);
  QLineEdit* edit = OpenLineEdit();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "Front Door Camera");
  EXPECT_EQ(changes.count(), 10) << "the limit stops the typing at 10 characters";
  EXPECT_EQ(edits.count(), 0);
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
  enabled->SetText("0");
  inspector->SetFocusedRow(enabled);
  QTest::keyClick(inspector, Qt::Key_Space);
  EXPECT_EQ(enabled->Text(), "1");
  QTest::keyClick(inspector, Qt::Key_Space);
  EXPECT_EQ(enabled->Text(), "0");
  EXPECT_EQ(edits.count(), 2);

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
  emit combo->activated(1);
  EXPECT_EQ(model->Text(), "Axis 2100");
  EXPECT_EQ(edits.count(), 1);
}

TEST_F(InspectorTest, TheDividerFollowsTheMouse) {
  inspector->SetDividerPos(200);
  QWidget* area = inspector->viewport();
  const int y = inspector->visualItemRect(inspector->topLevelItem(0)).center().y();
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(201, y));
  QMouseEvent move(QEvent::MouseMove, QPointF(290, y), area->mapToGlobal(QPointF(290, y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(290, y));
  EXPECT_EQ(inspector->DividerPos(), 290);
}

}  // namespace
}  // namespace vistrelon
