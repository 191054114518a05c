// Motion Zones: painting the ignored cells with the mouse, the camera's picture under the grid
// (the camera simulator) or a grey area when the camera does not answer, and the record
// editor taking the cells on OK and leaving them on Cancel.
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "app/MotionZoneGrid.h"
#include "app/TformEditURL.h"
#include "app/TformMotionZones.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "framework/FormUtilities.h"
#include "services/Language.h"
#include "support/CameraViews.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

constexpr int kColumns = 16;
constexpr int kRows = 9;

std::string NoneIgnored() {
  return std::string(kColumns * kRows, '0');
}

// The cells with the given (column, row) pairs ignored.
std::string With(std::string zones, std::initializer_list<std::pair<int, int>> cells,
                 char state = '1') {
  for (const auto& [column, row] : cells) zones[row * kColumns + column] = state;
  return zones;
}

std::string WithRow(std::string zones, int row, int fromColumn, int toColumn, char state) {
  for (int column = fromColumn; column <= toColumn; ++column)
    zones[row * kColumns + column] = state;
  return zones;
}

QPoint CellCentre(const MotionZoneGrid* grid, int column, int row) {
  return grid->CellRect(column, row).center();
}

void Click(MotionZoneGrid* grid, int column, int row) {
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, CellCentre(grid, column, row));
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

// A drag as a fast hand makes it: pressed on the first cell, one move straight to the last,
// released there.
void Drag(MotionZoneGrid* grid, int fromColumn, int fromRow, int toColumn, int toRow) {
  const QPoint from = CellCentre(grid, fromColumn, fromRow);
  const QPoint to = CellCentre(grid, toColumn, toRow);
  SendMouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  SendMouse(grid, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  SendMouse(grid, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

class MotionZonesTest : public testsupport::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    OpenDatabase();
  }
  static TformMotionZones* OpenDialog(const std::string& zones, const std::string& url) {
    auto* dialog = new TformMotionZones(nullptr, zones, url);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
  }
  static std::string StoredZones(const std::string& key) {
    std::unique_ptr<AdsQuery> query;
    std::int64_t count = 0;
    std::string error;
    EXPECT_TRUE(ADS_SelectQuery(kSharedConnectionName,
                                ADS_FormatSQL("SELECT * FROM CA_VIEW WHERE ViewGUID = %s", {key}),
                                {}, {}, query, count, error))
        << error;
    EXPECT_EQ(count, 1);
    return ADS_FieldAsString(query.get(), "MotionZones");
  }
  // A view of a camera that refuses every connection, with the given cells ignored.
  std::string SeedDeadView(const std::string& zones) {
    return testsupport::SeedView([&](TCameraViewRec& v) {
      v = testsupport::DefaultView("Yard", "127.0.0.1", std::to_string(deadPort_.Port()));
      v.RecordMode = kRecordMotion;
      v.MotionZones = zones;
    });
  }
  TformEditURL* OpenEditor(const std::string& key) {
    TformEditURL* editor = ShowForm_EditURL(nullptr, Q(key), "", false);
    EXPECT_NE(editor, nullptr);
    if (editor) {
      EXPECT_TRUE(ShowActive(editor));
    }
    return editor;
  }
  // Opens Motion Zones from the editor's command; work runs on the dialog while it is up.
  static void RunDialog(TformEditURL* editor, const std::function<void(TformMotionZones*)>& work) {
    bool ran = false;
    QTimer::singleShot(0, editor, [&] {
      auto* dialog = editor->findChild<TformMotionZones*>();
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      ran = true;
      work(dialog);
      // Whatever the work did, the dialog goes, so that the editor's call returns.
      if (dialog->isVisible()) dialog->close();
    });
    // The editor's commands run while it is the window in front, as it is again once the
    // dialog is gone.
    ASSERT_TRUE(ShowActive(editor));
    ASSERT_TRUE(editor->actEditMotionZones->isEnabled());
    editor->actEditMotionZones->trigger();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ShowActive(editor));
  }

  testsupport::ReservedPort deadPort_;
};

TEST_F(MotionZonesTest, ClicksAndDragsPaintTheCellsTheyPassOver) {
  const std::string row1 = WithRow(NoneIgnored(), 1, 0, 15, '1');
  struct Case {
    const char* name;
    std::string before;
    std::function<void(TformMotionZones*)> act;
    std::string after;
  };
  const Case cases[] = {
      {"one click ignores a cell", NoneIgnored(),
       [](TformMotionZones* d) { Click(d->frameZones, 3, 2); }, With(NoneIgnored(), {{3, 2}})},
      {"a second click counts it in again", NoneIgnored(),
       [](TformMotionZones* d) {
         Click(d->frameZones, 15, 8);
         Click(d->frameZones, 15, 8);
       },
       NoneIgnored()},
      {"a fast drag across a row ignores every cell of it", NoneIgnored(),
       [](TformMotionZones* d) { Drag(d->frameZones, 0, 4, 15, 4); },
       WithRow(NoneIgnored(), 4, 0, 15, '1')},
      {"a drag begun on an ignored cell counts in what it passes", row1,
       [](TformMotionZones* d) { Drag(d->frameZones, 9, 1, 2, 1); }, WithRow(row1, 1, 2, 9, '0')},
      {"a drag down a column ignores every cell of it", NoneIgnored(),
       [](TformMotionZones* d) { Drag(d->frameZones, 6, 0, 6, 8); },
       With(NoneIgnored(),
            {{6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {6, 6}, {6, 7}, {6, 8}})},
      {"Clear All counts every cell in", row1, [](TformMotionZones* d) { d->btnClearAll->click(); },
       NoneIgnored()},
      {"Invert swaps ignored and counted cells", row1,
       [](TformMotionZones* d) { d->btnInvert->click(); },
       WithRow(std::string(144, '1'), 1, 0, 15, '0')},
  };
  for (const auto& c : cases) {
    TformMotionZones* dialog = OpenDialog(c.before, "");
    EXPECT_EQ(dialog->Zones(), c.before) << c.name;
    c.act(dialog);
    EXPECT_EQ(dialog->Zones(), c.after) << c.name;
    delete dialog;
  }
}

TEST_F(MotionZonesTest, TheGridCoversTheCamerasPictureInItsOwnShape) {
  testsupport::Simulator camera({"--size", "320x240"});
  TformMotionZones* dialog = OpenDialog("", camera.Url());
  MotionZoneGrid* grid = dialog->frameZones;
  EXPECT_EQ(grid->Note(), TranslateQ("MOTION_ZONES_LOADING"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->HasPicture(); }, 10000))
      << "the camera's picture arrives while the dialog stays responsive";
  // The dialog is wider than 4:3: the picture keeps its shape between bars left and right.
  const QRect picture = grid->PictureRect();
  EXPECT_NEAR(double(picture.width()) / picture.height(), 4.0 / 3.0, 0.02);
  EXPECT_GT(picture.left(), 0);
  EXPECT_EQ(picture.top(), 0);
  EXPECT_EQ(grid->CellRect(0, 0).topLeft(), picture.topLeft());
  EXPECT_EQ(grid->CellRect(kColumns - 1, kRows - 1).bottomRight(), picture.bottomRight());

  // A click in the bar beside the picture paints nothing; one on the picture does.
  QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, QPoint(picture.left() / 2, 10));
  EXPECT_EQ(dialog->Zones(), NoneIgnored());
  Click(grid, 0, 0);
  EXPECT_EQ(dialog->Zones(), With(NoneIgnored(), {{0, 0}}));
}

TEST_F(MotionZonesTest, OkPutsTheCellsIntoTheRecordAndSaveStoresThem) {
  const std::string before = WithRow(NoneIgnored(), 0, 0, 15, '1');
  const std::string key = SeedDeadView(before);
  TformEditURL* editor = OpenEditor(key);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspMotionZones->Text(), Q(before));

  RunDialog(editor, [&](TformMotionZones* dialog) {
    EXPECT_EQ(dialog->Zones(), before) << "the dialog starts from the record's cells";
    // A camera that does not answer leaves the grid on the grey area, and it still paints.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dialog->frameZones->Note() == TranslateQ("MOTION_ZONES_NO_PICTURE"); },
        10000));
    EXPECT_FALSE(dialog->frameZones->HasPicture());
    Drag(dialog->frameZones, 0, 8, 3, 8);
    Click(dialog->frameZones, 5, 0);
    dialog->btnOK->click();
  });
  const std::string painted = With(WithRow(before, 8, 0, 3, '1'), {{5, 0}}, '0');
  EXPECT_EQ(editor->inspMotionZones->Text(), Q(painted));
  EXPECT_TRUE(editor->GetRecordModified());
  ASSERT_TRUE(editor->actEditModify->isEnabled());
  editor->actEditModify->trigger();
  EXPECT_EQ(StoredZones(key), painted);

  // Every cell counted in again is stored as nothing ignored.
  RunDialog(editor, [](TformMotionZones* dialog) {
    dialog->btnClearAll->click();
    dialog->btnOK->click();
  });
  editor->actEditModify->trigger();
  EXPECT_EQ(StoredZones(key), "");
}

TEST_F(MotionZonesTest, CancelAndOkWithoutAChangeLeaveTheRecordAsItWas) {
  const std::string before = With(NoneIgnored(), {{7, 4}});
  const std::string key = SeedDeadView(before);
  TformEditURL* editor = OpenEditor(key);
  ASSERT_NE(editor, nullptr);

  RunDialog(editor, [](TformMotionZones* dialog) {
    dialog->btnInvert->click();
    dialog->btnCancel->click();
  });
  EXPECT_EQ(editor->inspMotionZones->Text(), Q(before));
  EXPECT_FALSE(editor->GetRecordModified());
  EXPECT_FALSE(editor->actEditModify->isEnabled());

  RunDialog(editor, [](TformMotionZones* dialog) { dialog->btnOK->click(); });
  EXPECT_EQ(editor->inspMotionZones->Text(), Q(before));
  EXPECT_FALSE(editor->GetRecordModified()) << "an unchanged grid is no edit";
  EXPECT_EQ(StoredZones(key), before);
}

}  // namespace
}  // namespace vistrelon
