// The footage browser over capture files in the weekday folders of a temporary home: what the
// window adds to the listing (weekday boxes, summary, order, focus, sorting, playing, printing,
// one browser at a time).

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTableView>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/TformPlayAVIFile.h"
#include "app/TformPlayer.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_VPE.h"
#include "framework/Tlframe_CXGrid.h"
#include "support/CaptureFiles.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

// Points HOME at a temporary directory, so the browser lists Vistrelon/Capture/ under it and
// nothing of the real home. It also swaps the URL opener for one that records each URL, so no
// desktop player is launched.
class FootageBrowserTest : public testsupport::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // An unset HOME is saved as an empty string and later restored as empty, not unset.
    const char* home = std::getenv("HOME");
    savedHome_ = home ? home : "";
    ::setenv("HOME", userHome_.Path().c_str(), 1);
    root_ = userHome_.Path() + "Vistrelon/Capture/";
    // Returning true makes each open count as a success. opened_ then shows exactly which files
    // the desktop player would have been given.
    SetUrlOpener([this](const QString& url) {
      opened_ << url;
      return true;
    });
  }
  // The opener is removed and the base teardown runs before HOME is restored.
  void TearDown() override {
    SetUrlOpener(nullptr);
    GuiTest::TearDown();
    ::setenv("HOME", savedHome_.c_str(), 1);
  }
  // A finished capture file with the stream name, last written at the given time.
  std::string Capture(const std::string& day, const std::string& name,
                      const std::string& description, std::time_t modified) {
    // totalBytes_ adds up the size of each written file, which the status panel later shows in Kb.
    const std::string file = root_ + day + "/" + name;
    totalBytes_ += testsupport::WriteCaptureFile(file, description, modified);
    return file;
  }
  // Three cameras' files on three weekdays, and files that are no footage.
  void Seed() {
    // The modification times set the expected order, newest first: Friday's Yard (t0 + 120),
    // Wednesday's Entrance (t0 + 60), then Monday's Entrance (t0).
    Capture("1_MON", "cap101-a.avi", "Entrance", t0_);
    Capture("3_WED", "cap101-a.avi", "Entrance", t0_ + 60);  // the same name another day
    newest_ = Capture("5_FRI", "cap102-b.avi", "Yard", t0_ + 120);
    // An empty file, a file that is not a capture and a file with another extension. None of them
    // is listed, so every listing of the seeded files has three rows.
    std::ofstream(root_ + "1_MON/empty.avi").close();
    std::ofstream(root_ + "1_MON/notes.avi") << "not a capture file";
    std::ofstream(root_ + "1_MON/cap101-a.txt") << "other extension";
  }
  // Opens the browser the way the program does and finds it by object name. A missing browser is
  // recorded as a failure, and null is returned for the caller's ASSERT.
  TformPlayAVIFile* Open(Tlform* caller = nullptr) {
    ShowForm_PlayAVIFile(caller, 0);
    auto* browser = qobject_cast<TformPlayAVIFile*>(FindFormByName("formPlayAVIFile"));
    EXPECT_NE(browser, nullptr);
    if (browser) {
      EXPECT_TRUE(ShowActive(browser));
    }
    return browser;
  }
  // Reads the cell texts of one column in display order, so the result follows any sorting.
  static QStringList Column(TformPlayAVIFile* browser, int column) {
    QStringList texts;
    for (int r = 0; r < browser->frameAVIFiles->RowCount(); ++r)
      texts << browser->frameAVIFiles->CellText(r, column);
    return texts;
  }
  // Clicks 5 px into the column's header section at half the header's height, then settles so the
  // sort is applied before the grid is read.
  static void ClickHeader(TformPlayAVIFile* browser, int column,
                          Qt::KeyboardModifiers modifiers = {}) {
    auto* header = browser->frameAVIFiles->cxGrid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, modifiers,
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    Settle();
  }
  std::string Folder(const std::string& day) const { return root_ + day; }

  testsupport::TempDir userHome_;
  std::string savedHome_, root_, newest_;
  // A fixed time in seconds since the epoch, so file dates and their order do not depend on when
  // the test runs.
  std::time_t t0_ = 1700000000;
  std::int64_t totalBytes_ = 0;
  QStringList opened_;
};

TEST_F(FootageBrowserTest, ListsTheFootageNewestFirstWithItsSummaryAndFocusesTheNewest) {
  Seed();
  TformPlayAVIFile* browser = Open();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->windowTitle(), "List Captured Footage");
  EXPECT_EQ(browser->pgDefault->tabText(0), "AVI File List (by Week Day)");
  QStringList headers;
  auto* model = browser->frameAVIFiles->cxGrid->model();
  for (int c = 0; c < model->columnCount(); ++c)
    headers << model->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers, QStringList({"Description", "File Date", "File Name", "File Path"}));
  for (int c : {1, 2})
    EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);

  EXPECT_EQ(Column(browser, 0), QStringList({"Yard", "Entrance", "Entrance"}));
  EXPECT_EQ(Column(browser, 2), QStringList({"cap102-b.avi", "cap101-a.avi", "cap101-a.avi"}));
  EXPECT_EQ(Column(browser, 3),
            QStringList({Q(Folder("5_FRI")), Q(Folder("3_WED")), Q(Folder("1_MON"))}));
  // The File Date column shows the modification time of the newest file, formatted by
  // FormatFileDate.
  EXPECT_EQ(Column(browser, 1).first(),
            Q(FormatFileDate(std::chrono::system_clock::from_time_t(t0_ + 120))));
  EXPECT_EQ(browser->frameAVIFiles->CurrentRow(), 0);
  EXPECT_TRUE(browser->frameAVIFiles->cxGrid->hasFocus());
  // The summary is the file count and the total size divided by 1000 as Kb. Integer division drops
  // the remainder, so for example 2500 bytes shows as 2 Kb.
  EXPECT_EQ(browser->StatusPanel(0)->text(),
            FormatCount(3) + " - " + FormatCount(totalBytes_ / 1000) + " Kb");
  EXPECT_TRUE(dialogs_.messages.empty());

  QStringList days;
  for (auto* box : browser->pnlWeekDayHolder->findChildren<QCheckBox*>()) {
    EXPECT_TRUE(box->isChecked());
    days << box->text();
  }
  // The boxes come in Mon to Sun order, all checked when the browser opens.
  EXPECT_EQ(days, QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
}

TEST_F(FootageBrowserTest, WeekdayBoxesTakeEffectWithTheNextRefresh) {
  Seed();
  TformPlayAVIFile* browser = Open();
  ASSERT_NE(browser, nullptr);
  // Unchecks every day but Monday. The listing is only rebuilt by a refresh.
  for (auto* box : {browser->cbTue, browser->cbWed, browser->cbThu, browser->cbFri, browser->cbSat,
                    browser->cbSun})
    box->setChecked(false);
  EXPECT_EQ(browser->frameAVIFiles->RowCount(), 3) << "nothing changes before the refresh";
  // F5 refreshes like actViewRefresh, leaving only the Monday folder's file.
  QTest::keyClick(browser, Qt::Key_F5);
  EXPECT_EQ(Column(browser, 3), QStringList({Q(Folder("1_MON"))}));

  browser->cbMon->setChecked(false);
  browser->actViewRefresh->trigger();
  // With no day checked, the list is empty and the summary shows zero files and 0 Kb.
  EXPECT_EQ(browser->frameAVIFiles->RowCount(), 0);
  EXPECT_EQ(browser->StatusPanel(0)->text(), "0 - 0 Kb");

  // With nothing listed, playing explains where the footage should be, without logging it.
  browser->actViewPlayAVIFile->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], Translate("NO_AVI_FILE_LISTED"));
  // The message is shown to the user but not written to the error log.
  EXPECT_EQ(ErrorLogText().find("There is no playable AVI file"), std::string::npos);
  EXPECT_TRUE(opened_.isEmpty());
}

TEST_F(FootageBrowserTest, HeaderClicksShareOneFlippingDirectionAndCtrlRemovesTheSorting) {
  Seed();
  // Attic's file at t0 - 60 is the oldest, so it is last in the loaded order.
  Capture("2_TUE", "cap103-a.avi", "Attic", t0_ - 60);  // the oldest
  TformPlayAVIFile* browser = Open();
  ASSERT_NE(browser, nullptr);
  const QStringList newestFirst = {"Yard", "Entrance", "Entrance", "Attic"};
  ASSERT_EQ(Column(browser, 0), newestFirst);

  // The direction of the first header click is not fixed. The test accepts either one and derives
  // the expected outcome of the next click from it.
  ClickHeader(browser, 0);  // Description, in one direction or the other
  const QStringList descending = {"Yard", "Entrance", "Entrance", "Attic"};
  const QStringList ascending = {"Attic", "Entrance", "Entrance", "Yard"};
  const QStringList first = Column(browser, 0);
  ASSERT_TRUE(first == descending || first == ascending) << first.join(",").toStdString();
  const bool firstWasDescending = first == descending;
  EXPECT_EQ(Column(browser, 2).first(), firstWasDescending ? "cap102-b.avi" : "cap103-a.avi");

  // Another column continues the alternation: File Name the other way round.
  ClickHeader(browser, 2);
  const QStringList names = Column(browser, 2);
  if (firstWasDescending)
    EXPECT_EQ(names, QStringList({"cap101-a.avi", "cap101-a.avi", "cap102-b.avi", "cap103-a.avi"}));
  else
    EXPECT_EQ(names, QStringList({"cap103-a.avi", "cap102-b.avi", "cap101-a.avi", "cap101-a.avi"}));
  // The focus follows the file and not the row. The newest file was focused on opening and stays
  // focused after both sorts.
  EXPECT_EQ(browser->frameAVIFiles->CellText(browser->frameAVIFiles->CurrentRow(), 2),
            "cap102-b.avi")
      << "the focused file stays focused";

  // Ctrl: the list as it was loaded, newest first.
  ClickHeader(browser, 0, Qt::ControlModifier);
  EXPECT_EQ(Column(browser, 0), newestFirst);
  EXPECT_FALSE(browser->frameAVIFiles->cxGrid->horizontalHeader()->isSortIndicatorShown());
}

// Play opens the program's own player on the focused file (Ctrl+Enter, a double click); the
// desktop's player stays in the menu; a file gone since the listing is reported.
TEST_F(FootageBrowserTest, PlayingOpensTheFocusedFileAndReportsAFileThatIsGone) {
  Seed();
  TformPlayAVIFile* browser = Open();
  ASSERT_NE(browser, nullptr);
  auto Players = [] {
    std::vector<TformPlayer*> players;
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TformPlayer*>(w); p && p->isVisible()) players.push_back(p);
    return players;
  };
  // Ctrl+Return opens the program's own player and never the desktop opener, so opened_ stays
  // empty.
  QTest::keyClick(browser->frameAVIFiles->cxGrid, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(Players().size(), 1u);
  TformPlayer* player = Players()[0];
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->PicturesShown() > 0; }, 30000));
  // The seeded capture files hold 32x24 pictures.
  EXPECT_EQ(player->ShownPicture().size(), QSize(32, 24));
  EXPECT_TRUE(opened_.isEmpty());
  player->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Players().empty(); }, 5000));

  auto* grid = browser->frameAVIFiles->cxGrid;
  const QRect cell = grid->visualRect(grid->model()->index(2, 0));
  ASSERT_FALSE(cell.isEmpty());
  // The single click makes row 2 current, and the double click on the same cell plays it.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(Players().size(), 1u);
  Players()[0]->close();

  // The browser is made active again after the player closes, so its actions apply to it.
  ASSERT_TRUE(ShowActive(browser));
  browser->frameAVIFiles->SetCurrentRow(2);
  browser->actViewOpenWithSystemPlayer->trigger();
  // The desktop player is given the file's folder, a slash and its file name.
  EXPECT_EQ(opened_, QStringList({Q(Folder("1_MON") + "/cap101-a.avi")}));

  // The file is deleted after it has been listed, so row 0 still names it. Play then reports the
  // failure and opens nothing else.
  std::filesystem::remove(newest_);
  browser->frameAVIFiles->SetCurrentRow(0);
  browser->actViewPlayAVIFile->trigger();
  EXPECT_EQ(opened_.size(), 1);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // rfind with position 0 equals 0 only when the message starts with this prefix, which names the
  // missing file.
  EXPECT_EQ(dialogs_.messages[0].rfind("DoPlayAVIFile exception: " + newest_ + ": ", 0), 0u)
      << dialogs_.messages[0];
  EXPECT_NE(ErrorLogText().find("DoPlayAVIFile exception: "), std::string::npos);
}

TEST_F(FootageBrowserTest, ASecondOpenActivatesTheFirstBrowser) {
  Seed();
  TformPlayAVIFile* browser = Open();
  ASSERT_NE(browser, nullptr);
  browser->cbMon->setChecked(false);
  // A second form acts as the caller, to show that a later open from any form reuses the existing
  // browser.
  auto* other = new Tlform;
  ASSERT_TRUE(ShowActive(other));
  ShowForm_PlayAVIFile(other, 0);
  EXPECT_TRUE(QTest::qWaitForWindowActive(browser));
  int browsers = 0;
  // Counts every open browser form. A second open must not create another one.
  for (auto* form : Tlform::OpenForms()) browsers += qobject_cast<TformPlayAVIFile*>(form) ? 1 : 0;
  EXPECT_EQ(browsers, 1);
  EXPECT_FALSE(browser->cbMon->isChecked()) << "the same window, as the operator left it";
}

TEST_F(FootageBrowserTest, PrintListingPreviewsTheListAsShownInPortrait) {
  Seed();
  TformPlayAVIFile* browser = Open();
  ASSERT_NE(browser, nullptr);
  // Sorts by File Path so the listing differs from the loaded order. The printed rows must follow
  // this displayed order, not the order the files were read.
  ClickHeader(browser, 3);  // some order other than the loaded one
  const QStringList shown = Column(browser, 3);
  browser->actPrintPrintListing->trigger();
  auto* preview = qobject_cast<Tlform_VPE*>(
      FindFormByParam("Tlform_VPE", "REPORT_ID_STR", "CAMERA_LIST_CAPTURED_FOOTAGE", true, ";"));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->windowTitle(), "Report - List Captured Footage");
  const TCustomReport* report = preview->Report();
  EXPECT_EQ(report->ColumnTitles(),
            QStringList({"Description", "File Date", "File Name", "File Path"}));
  // The alignments mirror the grid: the date and the file name are centred, the description and
  // the path are left-aligned.
  EXPECT_EQ(report->ColumnAlignments(), std::vector<int>({kReportAlignLeft, kReportAlignCenter,
                                                          kReportAlignCenter, kReportAlignLeft}));
  ASSERT_EQ(report->Rows().size(), 3u);
  QStringList printed;
  for (const auto& row : report->Rows()) printed << row[3];
  EXPECT_EQ(printed, shown);
  // The three rows fit on one portrait page.
  EXPECT_EQ(preview->Printer()->pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(preview->PageCount(), 1);
}

}  // namespace
}  // namespace vistrelon
