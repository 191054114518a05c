// The grid frame over a real SQLite result set: captions, the count, find, notifications, and
// a list of 10,000 rows.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "data/engine/AdsDatabase.h"
#include "framework/Tlform.h"
#include "framework/Tlframe_CXGrid.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

// The owner form: keeps the notifications its grid sends.
class OwnerForm : public Tlform {
 public:
  OwnerForm() {
    grid = new Tlframe_CXGrid(this);
    // The object name is the name the grid passes along with its notifications.
    grid->setObjectName("frameCXGrid");
    setCentralWidget(grid);
    resize(700, 400);
  }
  // Records the code and name of each notification and ignores the third argument.
  void WMFrameNotification(int code, const QString& name, qintptr) override {
    notifications.push_back(code);
    names.push_back(name);
  }
  // Records the column without sorting, which the last check of the click test relies on.
  void WMGridColumnHeaderClick(int column) override { headerClicks.push_back(column); }

  Tlframe_CXGrid* grid;
  std::vector<int> notifications;
  QStringList names;
  std::vector<int> headerClicks;
};

class GridFrameTest : public testsupport::GuiTest {
 protected:
  // Each test opens a database and creates table T with four text columns.
  void SetUp() override {
    GuiTest::SetUp();
    OpenDatabase();
    Exec("CREATE TABLE T (K TEXT, Name TEXT, Host TEXT, Port TEXT)");
  }
  void Exec(const std::string& sql) {
    std::int64_t rows = 0;
    std::string error;
    // An ASSERT in a void helper returns only from the helper; the test continues unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(ADS_ExecQuery(kSharedConnectionName, sql, {}, rows, error)) << error;
  }
  void Insert(const std::vector<std::array<const char*, 4>>& rows) {
    for (const auto& r : rows)
      Exec(ADS_FormatSQL(
          "INSERT INTO T VALUES(%s,%s,%s,%s)",
          {std::string(r[0]), std::string(r[1]), std::string(r[2]), std::string(r[3])}));
  }
  bool Query(OwnerForm& form,
             const std::string& sql = "SELECT K, Name, Host, Port FROM T ORDER BY Name") {
    std::string error;
    std::int64_t count = 0;
    // The last argument lists K as a field to hide, so the grid shows Name, Host and Port only.
    const bool ok = form.grid->ExecuteQuery(kSharedConnectionName, sql, error, count, {}, {"K"});
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  static QString Header(OwnerForm& form, int column) {
    return form.grid->cxGrid->model()->headerData(column, Qt::Horizontal).toString();
  }
  static int Alignment(OwnerForm& form, int column) {
    // Masking with AlignHorizontal_Mask drops any vertical alignment bits, leaving only Left,
    // HCenter or Right.
    return form.grid->cxGrid->model()
               ->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
               .toInt() &
           Qt::AlignHorizontal_Mask;
  }
  static QString Key(OwnerForm& form) {
    // Reads K from the dataset's current record, even though K is not shown in the grid.
    return QString::fromStdString(ADS_FieldAsString(form.grid->GetDataSet(), "K"));
  }
  static bool Find(OwnerForm& form, const QString& text) {
    form.grid->lstFind->setEditText(text);
    return form.grid->FindNext();
  }
};

TEST_F(GridFrameTest, CaptionsCarryAlignmentPrefixesAndHiddenFieldsStayHidden) {
  Insert({{"k1", "Front Door", "cam1", "80"}});
  OwnerForm form;
  ASSERT_TRUE(Query(form));
  ASSERT_EQ(form.grid->cxGrid->model()->columnCount(), 3) << "K is hidden";

  std::string error;
  // In "c;x" the ';' is the second character, so "c" selects centred and "x" becomes the caption;
  // "RPort" has no ';' there, so it is used whole and aligned left.
  ASSERT_TRUE(form.grid->SetDBGridCaptions({"c;x", "RPort"}, error)) << error;
  EXPECT_EQ(Header(form, 0), "x");
  EXPECT_EQ(Alignment(form, 0), Qt::AlignHCenter);
  EXPECT_EQ(Header(form, 1), "RPort") << "no ';' as second character: used whole";
  EXPECT_EQ(Alignment(form, 1), Qt::AlignLeft);
  EXPECT_EQ(Header(form, 2), "Port") << "fewer captions leave the field name";

  // In "R;Port", the "R" before ';' right-aligns the third column.
  ASSERT_TRUE(form.grid->SetDBGridCaptions({"Name", "Host", "R;Port"}, error));
  EXPECT_EQ(Header(form, 2), "Port");
  EXPECT_EQ(Alignment(form, 2), Qt::AlignRight);
  const QModelIndex cell = form.grid->cxGrid->model()->index(0, 2);
  EXPECT_EQ(cell.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight)
      << "the cells take the column's alignment";
}

TEST_F(GridFrameTest, FindWalksForwardWrapsOnlyFromTheLastRowAndAFailureKeepsTheRow) {
  Insert({{"k1", "Back Door", "cam-a", "80"},
          {"k2", "Front Door", "cam-b", "80"},
          {"k3", "Garage", "garage-host", "8080"},
          {"k4", "Side Door", "cam-d", "80"}});
  OwnerForm form;
  ASSERT_TRUE(testsupport::GuiTest::ShowActive(&form));
  ASSERT_TRUE(Query(form));
  ASSERT_EQ(Key(form), "k1");

  struct Step {
    int startRow;
    const char* text;
    bool found;
    const char* key;  // the current row afterwards
    int column;
  } steps[] = {
      {0, "DOOR", true, "k2", 0},      // from the row after the current one, without case
      {1, "door", true, "k4", 0},      // Garage is passed over
      {3, "door", true, "k1", 0},      // on the last row the search starts at the first
      {2, "back", false, "k3", -1},    // the only match is above: fails and keeps the row
      {0, "garage-h", true, "k3", 1},  // a match in another column focuses that column
      {3, "nowhere", false, "k4", -1},
  };
  // In name order the rows are Back Door k1, Front Door k2, Garage k3 and Side Door k4, at rows 0
  // to 3.
  for (const auto& s : steps) {
    form.grid->SetCurrentRow(s.startRow);
    EXPECT_EQ(Find(form, s.text), s.found) << s.text;
    EXPECT_EQ(Key(form), s.key) << s.text << " from row " << s.startRow;
    if (s.column >= 0) {
      EXPECT_EQ(form.grid->cxGrid->currentIndex().column(), s.column) << s.text;
    }
  }

  // Through the find box as the user types it: Enter finds, a found text joins the list.
  form.grid->SetCurrentRow(0);
  // The find box keeps its previous text, so it is cleared before typing.
  form.grid->lstFind->setEditText("");
  QTest::keyClicks(form.grid->lstFind->lineEdit(), "side");
  QTest::keyClick(form.grid->lstFind->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Key(form), "k4");
  // A found text is added at the top of the list, index 0.
  EXPECT_EQ(form.grid->lstFind->findText("side"), 0);
  form.grid->lstFind->setEditText("");
  QTest::keyClicks(form.grid->lstFind->lineEdit(), "zzz");
  QTest::keyClick(form.grid->lstFind->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Key(form), "k4");
  EXPECT_EQ(form.grid->lstFind->findText("zzz"), -1) << "a text not found is not kept";
}

TEST_F(GridFrameTest, DoubleClicksAndHeaderClicksGoToTheOwnerWhichDecidesTheOrder) {
  Insert({{"k1", "B", "h", "1"}, {"k2", "A", "h", "2"}});
  OwnerForm form;
  ASSERT_TRUE(testsupport::GuiTest::ShowActive(&form));
  ASSERT_TRUE(Query(form));
  // Code 12025 is sent twice around the query, and the grid identifies itself by its object name.
  EXPECT_EQ(std::count(form.notifications.begin(), form.notifications.end(), 12025), 2)
      << "data change before and after the query";
  EXPECT_EQ(form.names.front(), "frameCXGrid");

  auto* view = form.grid->cxGrid;
  const QRect cell = view->visualRect(view->model()->index(1, 0));
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  // A single click selects the second row, and the double click on it sends code 12026.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(form.notifications.back(), 12026);

  auto* header = view->horizontalHeader();
  // A point five pixels inside the header section of the Port column, at half the header height.
  const QPoint port(header->sectionViewportPosition(2) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, port);
  // The grid posts the header click, so nothing arrives until Settle processes the queue.
  EXPECT_TRUE(form.headerClicks.empty()) << "the click is posted, not sent";
  testsupport::GuiTest::Settle();
  EXPECT_EQ(form.headerClicks, std::vector<int>({2}));
  // A Port sort would put B, which has Port "1", first, so "A" still leading shows the grid kept
  // the query's Name order.
  EXPECT_EQ(view->model()->index(0, 0).data().toString(), "A") << "the grid does not sort itself";
}

TEST_F(GridFrameTest, TenThousandRowsAreCountedFittedAndSearchedToTheEnd) {
  // The recursive CTE generates i from 1 to 10,000, and the names are zero-padded to five digits,
  // so name order matches i.
  Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
      "INSERT INTO T SELECT 'k' || i, printf('Camera %05d', i), 'host-' || i, '80' FROM n");
  OwnerForm form;
  ASSERT_TRUE(testsupport::GuiTest::ShowActive(&form));
  ASSERT_TRUE(Query(form));
  form.grid->ShowItemCount("", false);
  // The count is shown with a thousands separator.
  EXPECT_EQ(form.grid->lblFind->text(), " (10,000 Items)  -  Find: ");
  form.grid->ShowItemCount("Cameras", true);
  EXPECT_EQ(form.grid->lblFind->text(), " Cameras  (10,000 Items)  -  Find: ");
  form.grid->ShowItemCount("Cameras", false);
  // Passing false hides the count and keeps the caption.
  EXPECT_EQ(form.grid->lblFind->text(), " Cameras  -  Find: ");
  form.grid->FitColumns(true, true);
  int total = 0;
  for (int c = 0; c < 3; ++c) total += form.grid->cxGrid->columnWidth(c);
  // Fitting splits the viewport width among the three visible columns with no pixels left over.
  EXPECT_EQ(total, form.grid->cxGrid->viewport()->width()) << "the columns share the width";

  // host-10000 is on the last row by name order, so the search from the first row runs through all
  // 10,000 rows.
  EXPECT_TRUE(Find(form, "host-10000"));
  EXPECT_EQ(Key(form), "k10000");
  EXPECT_EQ(form.grid->CurrentRow(), 9999);

  // WHERE 0 matches no row, giving an empty result set with two columns.
  ASSERT_TRUE(Query(form, "SELECT K, Name FROM T WHERE 0"));
  form.grid->ShowItemCount("", false);
  EXPECT_EQ(form.grid->lblFind->text(), " (no item)  -  Find: ");
  EXPECT_FALSE(Find(form, "Camera"));
}

TEST_F(GridFrameTest, AFailedQueryLeavesNoResultSetBehind) {
  Insert({{"k1", "A", "h", "1"}});
  OwnerForm form;
  ASSERT_TRUE(Query(form));
  std::string error;
  std::int64_t count = 0;
  // The missing table makes the query fail after a good query has already filled the grid.
  EXPECT_FALSE(form.grid->ExecuteQuery(kSharedConnectionName, "SELECT * FROM Missing", error, count,
                                       {}, {}));
  // rfind with position 0 returns 0 only when the error begins with the given prefix.
  EXPECT_EQ(error.rfind("ExecuteQuery exception: ", 0), 0u) << error;
  EXPECT_EQ(form.grid->GetDataSet(), nullptr);
  EXPECT_EQ(form.grid->cxGrid->model()->rowCount(), 0);
}

}  // namespace
}  // namespace vistrelon
