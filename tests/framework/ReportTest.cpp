// The listing report: the column-width rules, the page layout in 0.1 mm units, and whole
// reports printed from the preview into PDF files that poppler reads back.
#include <QAction>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>
#include <memory>

#include "framework/ReportLayout.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_VPE.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

using testsupport::RunCommand;

// One row of the width table: how many column titles the report gets, the widths passed in and the
// percentages expected back.
struct WidthCase {
  int titles;
  std::vector<int> widths;
  std::vector<int> expected;
};

// Every expected row sums to exactly 100. With seven equal shares, 100 / 7 gives 14 each, six of
// them take 84, and the last column gets 100 − 84 = 16. A single width of 101 is above 100, so it
// falls back to the equal share, which for one column is 100.
TEST(ReportColumnsTest, WidthPercentagesFollowTheWideningAndEqualShareRules) {
  const WidthCase cases[] = {
      {2, {30, 50}, {38, 62}},          // sum 80: k = 25, 7.5 rounds to 8 and 12.5 to 12
      {2, {60, 60}, {50, 50}},          // above 100: equal shares
      {3, {0, 0, 0}, {33, 33, 34}},     // nothing given: equal shares, remainder to the last
      {3, {}, {33, 33, 34}},            // missing widths count 0
      {3, {10, 20, 30}, {17, 33, 50}},  // sum 60: k = round(66.67) = 67
      {1, {50}, {100}},                 // k = 100
      {4, {25, 25, 25, 25}, {25, 25, 25, 25}},
      {2, {40, 60}, {40, 60}},
      {1, {101}, {100}},
      {7, {}, {14, 14, 14, 14, 14, 14, 16}},
  };
  // A fresh report per case, so no widths or alignments from an earlier case carry into the next.
  for (const auto& c : cases) {
    TCustomReport report;
    QStringList titles;
    for (int i = 0; i < c.titles; ++i) titles << QString("Column %1").arg(i);
    report.SetReportColumns(titles, c.widths, {});
    EXPECT_EQ(report.ColumnWidths(), c.expected) << "titles " << c.titles;
    // No alignments were passed, so each column defaults to left, with one entry per column.
    EXPECT_EQ(report.ColumnAlignments(), std::vector<int>(c.expected.size(), kReportAlignLeft));
  }
}

TEST(ReportColumnsTest, AtMostTwentyFiveColumnsAndNoTitlesLeaveTheRestAlone) {
  TCustomReport report;
  QStringList titles;
  // The 26 titles are cut to the first 25. Only two alignments are given, so the columns from the
  // third on default to left.
  for (int i = 0; i < 26; ++i) titles << QString("C%1").arg(i);
  report.SetReportColumns(titles, {}, {kReportAlignRight, kReportAlignCenter});
  EXPECT_EQ(report.ColumnCount(), 25);
  EXPECT_EQ(report.ColumnTitles().last(), "C24");
  EXPECT_EQ(report.ColumnAlignments()[0], kReportAlignRight);
  EXPECT_EQ(report.ColumnAlignments()[1], kReportAlignCenter);
  EXPECT_EQ(report.ColumnAlignments()[2], kReportAlignLeft);
  // With no widths, 25 equal shares of 100 / 25 = 4 leave a remainder of 0, so the last column is
  // also 4.
  EXPECT_EQ(report.ColumnWidths().back(), 4 + 100 - 25 * 4);

  report.SetReportColumns({"A", "B"}, {30, 50}, {});
  // An empty title list sets the count to 0 but keeps the widths from the call above; the lone
  // width 10 is not applied.
  report.SetReportColumns({}, {10}, {});
  EXPECT_EQ(report.ColumnCount(), 0);
  EXPECT_EQ(report.ColumnWidths(), std::vector<int>({38, 62})) << "widths stay as they were";
}

// ReportColumnUnits gives the last column whatever the others leave, so the units always add up to
// the width. For 999 units, 14 % is 139.86, which rounds to 140. Six such columns take 840, and
// the last gets 999 − 840 = 159 rather than its own 16 % share.
TEST(ReportColumnsTest, UnitsFillThePrintableWidthExactly) {
  struct Case {
    int width;
    std::vector<int> percentages;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1001, {33, 33, 34}, {330, 330, 341}},  // one unit short: the last column takes it
      {1005, {50, 50}, {503, 502}},           // 502.5 rounds up twice: one unit too many
      {2000, {38, 62}, {760, 1240}},
      {1950, {100}, {1950}},
      {999, {14, 14, 14, 14, 14, 14, 16}, {140, 140, 140, 140, 140, 140, 159}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReportColumnUnits(c.width, c.percentages), c.expected);
}

// Leading and trailing blanks go, and each line break, whether CR LF or a bare LF, becomes one
// space. A title of only blanks and breaks ends up empty, and the report then has no header.
TEST(ReportColumnsTest, TheTitleIsTrimmedAndKeptOnOneLine) {
  TCustomReport report;
  report.SetReportTitle("  Camera list\r\nof the week\nand more  ");
  EXPECT_EQ(report.Title(), "Camera list of the week and more");
  EXPECT_TRUE(report.HasHeader());
  report.SetReportTitle(" \r\n ");
  EXPECT_EQ(report.Title(), "");
  EXPECT_FALSE(report.HasHeader());
}

// A measure with fixed metrics: every character 10 units wide, every line 30 units high.
int FixedMeasure(const QString& text, int width, bool) {
  // A zero or negative width counts as one line, which also keeps the division below from running
  // on 0.
  if (width <= 0) return 30;
  // Lines are the text width over the column width, rounded up and at least one. "Cameras" in 1000
  // units is 70 / 1000, so one line of 30; an empty cell is 0 lines, raised to 1.
  const int lines = std::max(1, static_cast<int>(std::ceil(text.size() * 10.0 / width)));
  return 30 * lines;
}

// Pointers into the page, valid only while that page is alive; rules and other non-text items are
// skipped.
std::vector<const ReportItem*> Texts(const ReportPage& page) {
  std::vector<const ReportItem*> texts;
  for (const auto& item : page)
    if (item.kind == ReportItem::Kind::Text) texts.push_back(&item);
  return texts;
}

// Returns the first text item whose text matches exactly, or null when none does.
const ReportItem* FindText(const ReportPage& page, const QString& text) {
  for (const auto* item : Texts(page))
    if (item->text == text) return item;
  return nullptr;
}

// Every layout test starts from the same report: a title, a footer, and two 50 % columns with the
// second right-aligned. A fixed print time lets the tests look up the footer text.
class ReportLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    report_.SetReportTitle("Cameras");
    report_.SetReportFooter();
    report_.SetReportColumns({"Name", "Value"}, {50, 50}, {kReportAlignLeft, kReportAlignRight});
    report_.SetPrintTime("2026.12.12 10:00:00");
  }
  std::vector<ReportPage> Layout() {
    // The area runs from x 100 to 1100 and y 100 to 1000, as the expected boxes show. Rules reach
    // x 1100, but text boxes end at 1099 because QRect's right and bottom edges are inclusive.
    return LayoutReport(report_, ReportArea{100, 100, 1100, 1000}, FixedMeasure);
  }
  TCustomReport report_;
};

TEST_F(ReportLayoutTest, HeaderHeadingsAndFooterSitWhereTheLayoutRulesPutThem) {
  report_.AddReportRow({"first", "1"});
  const auto pages = Layout();
  ASSERT_EQ(pages.size(), 1u);
  const ReportPage& page = pages[0];

  const auto* title = FindText(page, "Cameras");
  ASSERT_NE(title, nullptr);
  // A one-line title is 30 high, so it fills y 100 to 129 and its rule lies at 130.
  EXPECT_EQ(title->box, QRect(QPoint(100, 100), QPoint(1099, 129)));
  EXPECT_TRUE(title->bold);
  EXPECT_EQ(title->alignment, kReportAlignCenter);
  // Headings at T + H (H = 30 + 20); all but the last keep 5 units to the next column.
  const auto* name = FindText(page, "Name");
  const auto* value = FindText(page, "Value");
  ASSERT_TRUE(name && value);
  // Each column is 50 % of 1000 units. Name spans 100 to 599 less the 5-unit gap, so it ends at
  // 594.
  EXPECT_EQ(name->box, QRect(QPoint(100, 150), QPoint(594, 179)));
  EXPECT_EQ(value->box, QRect(QPoint(600, 150), QPoint(1099, 179)));
  EXPECT_EQ(value->alignment, kReportAlignRight);
  // The first row starts 25 units below the heading rule.
  const auto* first = FindText(page, "first");
  ASSERT_NE(first, nullptr);
  // The headings end at 179 and their rule is at 180; 180 + 25 gives the first row's 205.
  EXPECT_EQ(first->box.top(), 205);
  EXPECT_FALSE(first->bold);
  // The last heading reaches 1099, but a row cell in the last column still stops 5 units short, at
  // 1094.
  EXPECT_EQ(FindText(page, "1")->box, QRect(QPoint(600, 205), QPoint(1094, 234)));

  std::vector<QLine> rules;
  for (const auto& item : page)
    if (item.kind == ReportItem::Kind::Rule) rules.push_back(item.line);
  // Under the title, under the headings, over the footer (B - h3 - pen width 1).
  EXPECT_EQ(rules, std::vector<QLine>({QLine(100, 130, 1100, 130), QLine(100, 180, 1100, 180),
                                       QLine(100, 969, 1100, 969)}));
  const auto* time = FindText(page, "2026.12.12 10:00:00");
  ASSERT_NE(time, nullptr);
  // The time and the page number each get a 200-unit box on the footer line: the time at the left
  // edge, the number against the right edge.
  EXPECT_EQ(time->box, QRect(QPoint(100, 969), QPoint(299, 998)));
  const auto* number = FindText(page, "1 / 1");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->box, QRect(QPoint(900, 969), QPoint(1099, 998)));
  EXPECT_EQ(number->alignment, kReportAlignRight);
}

TEST_F(ReportLayoutTest, APageEndsWhenAnotherRowOfTheSameHeightWouldReachTheFooter) {
  for (int i = 1; i <= 60; ++i) report_.AddReportRow({QString("row %1").arg(i), "x"});
  const auto pages = Layout();
  // Rows of 30 from y = 205: the row at 925 is the last one with room (1000 - 955 - 30 < 45
  // ends the page after it), so 25 rows per page.
  ASSERT_EQ(pages.size(), 3u);
  // 60 rows at 25 a page leave 10 for the third page.
  const int expectedRows[] = {25, 25, 10};
  // The counter runs across pages, so each page must pick up at the row after the last one on the
  // previous page.
  int next = 1;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    int rows = 0;
    // Every page repeats the title and headings, so rows start again at 205 on each.
    int y = 205;
    for (const auto* item : Texts(pages[p])) {
      if (!item->text.startsWith("row ")) continue;
      EXPECT_EQ(item->text, QString("row %1").arg(next++));
      EXPECT_EQ(item->box.top(), y);
      y += 30;
      ++rows;
    }
    EXPECT_EQ(rows, expectedRows[p]) << "page " << p + 1;
    EXPECT_NE(FindText(pages[p], "Cameras"), nullptr) << "every page has the header";
    EXPECT_NE(FindText(pages[p], "Name"), nullptr) << "and the headings";
    EXPECT_NE(FindText(pages[p], QString("%1 / 3").arg(p + 1)), nullptr);
  }
}

TEST_F(ReportLayoutTest, WrappedCellsSetTheRowHeightAndEmptyCellsTakeNoRoom) {
  const QString longText(120, 'w');  // 1200 units in a 495-unit column: three lines
  // The 120-character cell sets this row's height to 90, and "short" shares the row.
  report_.AddReportRow({longText, "short"});
  // An empty first cell takes no room: the row's other cell moves left into its place.
  report_.AddReportRow({"", "moved"});
  // The third cell has no column and is dropped.
  report_.AddReportRow({"after", "x", "never printed"});
  const auto pages = Layout();
  ASSERT_EQ(pages.size(), 1u);
  // A row is as high as its tallest cell, so the 90-unit cell pushes the next row to 205 + 90.
  EXPECT_EQ(FindText(pages[0], longText)->box.height(), 90);
  const auto* moved = FindText(pages[0], "moved");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->box.left(), 100) << "the second cell takes the first column's place";
  EXPECT_EQ(moved->box.top(), 205 + 90);
  EXPECT_EQ(FindText(pages[0], "after")->box.top(), 205 + 90 + 30);
  EXPECT_EQ(FindText(pages[0], "never printed"), nullptr);
}

// Without a title there is no title rule either, so the headings start at the area's top, 100. The
// first row comes 55 below them at 155, the same 30 + 25 gap as in the full layout (150 to 205).
TEST_F(ReportLayoutTest, WithoutTitleAndFooterThePageStartsWithTheHeadings) {
  TCustomReport bare;
  bare.SetReportColumns({"Only"}, {100}, {});
  bare.AddReportRow({"a"});
  const auto pages = LayoutReport(bare, ReportArea{100, 100, 1100, 1000}, FixedMeasure);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(FindText(pages[0], "Only")->box.top(), 100);
  EXPECT_EQ(FindText(pages[0], "a")->box.top(), 155);
  EXPECT_EQ(Texts(pages[0]).size(), 2u) << "no print time, no page number";
}

// Whole reports through the preview window, printed into PDF files.
class ReportPrintTest : public testsupport::GuiTest {
 protected:
  // Tests are skipped where pdftotext or pdfinfo is missing. Otherwise the chooser fills the
  // printer in place of a dialog: every print goes into a PDF in this test's own directory and is
  // counted.
  void SetUp() override {
    GuiTest::SetUp();
    SKIP_WITHOUT_PEER(testsupport::HaveProgram("pdftotext") && testsupport::HaveProgram("pdfinfo"),
                      "poppler-utils are not installed");
    Tlform_VPE::SetPrinterChooser([this](QPrinter& printer, QWidget*) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf_));
      ++prints_;
      return true;
    });
  }
  void TearDown() override {
    // Reset so later tests get the default chooser, not one that writes into this fixture's
    // directory and counter after they are gone.
    Tlform_VPE::SetPrinterChooser(nullptr);
    GuiTest::TearDown();
  }
  // Row i is "Camera" with i zero-padded to three digits, host-i.example and port 8000 + i, so the
  // regular expressions can check each printed row against its number.
  static std::unique_ptr<TCustomReport> CameraReport(int rows) {
    auto report = std::make_unique<TCustomReport>();
    report->SetReportTitle("Camera List");
    report->SetReportFooter();
    report->SetReportColumns({"Description", "Host Name", "Port"}, {45, 45, 10},
                             {kReportAlignLeft, kReportAlignLeft, kReportAlignRight});
    for (int i = 1; i <= rows; ++i)
      report->AddReportRow({QString("Camera %1").arg(i, 3, 10, QChar('0')),
                            QString("host-%1.example").arg(i), QString::number(8000 + i)});
    return report;
  }
  // Prints the preview with its Print Contents command.
  void Print(Tlform_VPE* form) {
    ASSERT_TRUE(ShowActive(form));
    form->actPrintPrintContents->trigger();
    // Exactly one print per test; a second Print call in the same test would fail here.
    ASSERT_EQ(prints_, 1);
  }
  std::string PdfInfo() {
    std::string out;
    EXPECT_EQ(RunCommand({"pdfinfo", pdf_}, out), 0) << out;
    return out;
  }
  int PdfPages() {
    const auto match =
        QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromStdString(PdfInfo()));
    // -1 stands for a missing Pages line, so any page-count comparison then fails.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  }
  // The text of one page: in the order it was written, or laid out as on the page (columns
  // kept apart).
  QString PageText(int page, bool layout = false) {
    const std::vector<std::string> argv = {
        "pdftotext", layout ? "-layout" : "-raw", "-f", std::to_string(page),
        "-l",        std::to_string(page),        pdf_, "-"};
    std::string out;
    EXPECT_EQ(RunCommand(argv, out), 0) << out;
    return QString::fromStdString(out);
  }

  testsupport::TempDir files_;
  // files_ is declared before pdf_, so its directory exists when pdf_ is built from its path.
  std::string pdf_ = files_.Path() + "report.pdf";
  int prints_ = 0;
};

TEST_F(ReportPrintTest, AReportOfManyRowsPrintsEveryRowOnNumberedPages) {
  // With the last argument false the PDF comes out as portrait letter, 612 × 792 points; the test
  // passing true gets 792 × 612.
  Tlform_VPE* form = ShowForm_CustomReport(CameraReport(150), "Camera List", "TEST_LIST", false);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), "Report - Camera List");
  const int pages = form->PageCount();
  EXPECT_GT(pages, 2);
  Print(form);
  EXPECT_EQ(PdfPages(), pages);
  EXPECT_NE(PdfInfo().find("612 x 792 pts (letter)"), std::string::npos) << PdfInfo();

  int next = 1;
  for (int page = 1; page <= pages; ++page) {
    // The page number is read from the raw text, and the columns from the layout text, where they
    // stay apart.
    EXPECT_TRUE(PageText(page).contains(QString("%1 / %2").arg(page).arg(pages)))
        << PageText(page).toStdString();
    const QString text = PageText(page, true);
    EXPECT_TRUE(text.contains("Camera List")) << page;
    EXPECT_TRUE(QRegularExpression("Description\\s+Host Name\\s+Port").match(text).hasMatch())
        << text.toStdString();
    EXPECT_TRUE(
        QRegularExpression("\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}").match(text).hasMatch());
    // The rows continue where the previous page stopped, each with its host and port.
    int onPage = 0;
    auto rows =
        QRegularExpression("Camera (\\d{3})\\s+host-(\\d+)\\.example\\s+(\\d+)").globalMatch(text);
    while (rows.hasNext()) {
      const auto row = rows.next();
      EXPECT_EQ(row.captured(1).toInt(), next);
      EXPECT_EQ(row.captured(2).toInt(), next);
      EXPECT_EQ(row.captured(3).toInt(), 8000 + next);
      ++next;
      ++onPage;
    }
    EXPECT_GT(onPage, 0) << "page " << page;
  }
  // The 150 rows are read in order starting from 1, so the counter ends one past the last.
  EXPECT_EQ(next, 151) << "every row printed once";
}

TEST_F(ReportPrintTest, AOneRowReportIsOnePageOfOne) {
  Tlform_VPE* form = ShowForm_CustomReport(CameraReport(1), "Camera List", "ONE", true);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->PageCount(), 1);
  Print(form);
  EXPECT_EQ(PdfPages(), 1);
  EXPECT_NE(PdfInfo().find("792 x 612 pts"), std::string::npos) << "landscape: " << PdfInfo();
  const QString text = PageText(1);
  EXPECT_TRUE(text.contains("Camera 001")) << text.toStdString();
  EXPECT_TRUE(text.contains("1 / 1")) << text.toStdString();
}

// A second request with the identifier SAME returns the open preview and keeps its 5 rows,
// discarding the 9-row report. It also activates that preview again over the other window. A
// different identifier opens a separate preview.
TEST_F(ReportPrintTest, TheSameIdentifierBringsTheOpenPreviewForwardUnchanged) {
  Tlform_VPE* first = ShowForm_CustomReport(CameraReport(5), "Camera List", "SAME", false);
  ASSERT_NE(first, nullptr);
  auto* other = new Tlform;
  ASSERT_TRUE(ShowActive(other));
  Tlform_VPE* again = ShowForm_CustomReport(CameraReport(9), "Camera List", "SAME", false);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->Report()->Rows().size(), 5u) << "the new report is discarded";
  EXPECT_TRUE(QTest::qWaitForWindowActive(first));
  Tlform_VPE* different = ShowForm_CustomReport(CameraReport(2), "Camera List", "OTHER", false);
  EXPECT_NE(different, first);

  // Closing the preview lets the next request build a fresh one.
  first->close();
  // Runs pending deferred deletions, so a preview that its close scheduled for deletion is gone
  // before the next request.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Tlform_VPE* fresh = ShowForm_CustomReport(CameraReport(9), "Camera List", "SAME", false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Report()->Rows().size(), 9u);
  // None of these calls raised an error dialog.
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ReportPrintTest, AMissingReportIsShownAndLogged) {
  // A null report yields no form, one message dialog and an error-log entry with the same prefix.
  EXPECT_EQ(ShowForm_CustomReport(nullptr, "Nothing", "NONE", false), nullptr);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0],
            "ShowForm_CustomReport exception: DEBUG: Internal error -- pointer parameter may not "
            "be nil.");
  EXPECT_NE(ErrorLogText().find("ShowForm_CustomReport exception: DEBUG"), std::string::npos);
}

}  // namespace
}  // namespace vistrelon
