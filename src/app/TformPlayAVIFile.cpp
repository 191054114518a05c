/*
 * Builds the footage browser: a panel of weekday boxes above a grid, menu and toolbar commands,
 * and status panels for the summary and the capture folder. RefreshData goes through
 * DoGetListOfAVIFiles, which turns the ticked boxes into weekday folders and asks the engine for
 * the files under each capture drive's root. It then fills the grid, sorts it newest first and
 * writes the count and kilobytes to the first status panel. Play and Open both rebuild folder/name
 * from the focused row and check the file still exists before handing it on. ShowForm_PlayAVIFile
 * keeps one browser by looking up the form name, and InstallFootageBrowser registers it as the
 * opener other windows call.
 */
#include "app/TformPlayAVIFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <cerrno>
#include <stdexcept>

#include "app/CaptureFolderInfo.h"
#include "app/FootageBrowserHook.h"
#include "app/TformPlayer.h"
#include "framework/CommandImages.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "framework/Tlframe_CXGrid.h"
#include "services/BusyCursor.h"
#include "services/CaptureDrives.h"
#include "services/CaptureFolders.h"
#include "services/Language.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Both the window's object name and the key FindFormByName looks up to keep a single browser open.
constexpr const char* kFormName = "formPlayAVIFile";
// Serves twice in printing: translated as the report title and passed unchanged as the report key.
constexpr const char* kReportKey = "CAMERA_LIST_CAPTURED_FOOTAGE";

// The columns of the list, in order.
enum Column { kDescription = 0, kFileDate = 1, kFileName = 2, kFilePath = 3 };

// Alternates the direction of header sorting in every browser of the program.
bool g_sortDescending = false;

// The grid's repainting stays off while it is refilled, whatever happens.
class GridUpdate {
 public:
  // Repainting comes back on in the destructor, so it is restored even when an exception unwinds
  // the refill or the sort.
  explicit GridUpdate(QWidget* grid) : grid_(grid) { grid_->setUpdatesEnabled(false); }
  ~GridUpdate() { grid_->setUpdatesEnabled(true); }
  // Not copyable, so only one destructor re-enables repainting for each guard.
  GridUpdate(const GridUpdate&) = delete;
  GridUpdate& operator=(const GridUpdate&) = delete;

 private:
  QWidget* grid_;
};

}  // namespace

TformPlayAVIFile::TformPlayAVIFile(QWidget* parent) : Tlform_CXToolbar(parent) {
  setObjectName(kFormName);

  // The caption is replaced by the translated text in ApplyLanguage.
  actViewPlayAVIFile = new QAction("@Play AVI", this);
  actViewPlayAVIFile->setObjectName("actViewPlayAVIFile");
  actViewPlayAVIFile->setProperty("category", "AppSpecific");
  actViewPlayAVIFile->setIcon(CommandIcon(Glyph::FilmStrip));
  // Ctrl with either Return or the keypad Enter plays the focused file.
  actViewPlayAVIFile->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  WireAction(actViewPlayAVIFile);
  // The desktop's own player stays one command away for those who prefer it.
  actViewOpenWithSystemPlayer = new QAction("@Open with the System's Player", this);
  actViewOpenWithSystemPlayer->setObjectName("actViewOpenWithSystemPlayer");
  actViewOpenWithSystemPlayer->setProperty("category", "AppSpecific");
  WireAction(actViewOpenWithSystemPlayer);
  mnuView->addSeparator();
  mnuView->addAction(actViewPlayAVIFile);
  mnuView->addAction(actViewOpenWithSystemPlayer);
  tlbMainToolbar->addAction(actViewRefresh);
  tlbMainToolbar->addSeparator();
  tlbMainToolbar->addAction(actViewPlayAVIFile);

  KeepOnly({actView, actViewShowToolBar, actViewShowStatusBar, actViewRefresh, actPrint,
            actPrintPrintListing, actWindow, actWindowGoTo, actWindowClose});

  pnlWeekDayHolder = new QFrame(tsDefault);
  pnlWeekDayHolder->setObjectName("pnlWeekDayHolder");
  pnlWeekDayHolder->setFrameStyle(QFrame::Panel | QFrame::Raised);
  // Sized for two rows of boxes at y 6 and y 24, each 17 high, so the lower row ends at 41 inside
  // 47.
  pnlWeekDayHolder->setFixedHeight(47);
  struct Box {
    QCheckBox** box;
    const char* name;
    const char* caption;
    int x, y;
  };
  // Four columns 114 apart (8, 122, 236, 350), each box 113 wide; Friday to Sunday wrap onto the
  // second row.
  const Box boxes[] = {
      {&cbMon, "cbMon", "Mon", 8, 6},    {&cbTue, "cbTue", "Tue", 122, 6},
      {&cbWed, "cbWed", "Wed", 236, 6},  {&cbThu, "cbThu", "Thu", 350, 6},
      {&cbFri, "cbFri", "Fri", 8, 24},   {&cbSat, "cbSat", "Sat", 122, 24},
      {&cbSun, "cbSun", "Sun", 236, 24},
  };
  // The boxes take effect with the next refresh; created Monday first, so that is the tab order.
  for (const auto& b : boxes) {
    *b.box = new QCheckBox(b.caption, pnlWeekDayHolder);
    (*b.box)->setObjectName(b.name);
    (*b.box)->setGeometry(b.x, b.y, 113, 17);
    (*b.box)->setChecked(true);
  }

  frameAVIFiles = new Tlframe_CXGrid(tsDefault);
  frameAVIFiles->setObjectName("frameAVIFiles");
  frameAVIFiles->pnlTitleBar->hide();

  auto* page = new QVBoxLayout(tsDefault);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(pnlWeekDayHolder);
  // Stretch 1 gives the grid all the height the weekday panel leaves.
  page->addWidget(frameAVIFiles, 1);

  // Panel 0 holds the count summary written by DoGetListOfAVIFiles.
  QLabel* summary = StatusPanel(0);
  summary->setFixedWidth(225);
  summary->setAlignment(Qt::AlignCenter);
  AddStatusPanel(20, Qt::AlignLeft | Qt::AlignVCenter);
  // Where new recordings go, beside the count of those listed.
  AddStatusPanel(0, Qt::AlignLeft | Qt::AlignVCenter)->setObjectName("lblCaptureFolder");
}

// Called once after construction, with no rows, so the columns exist and take their widths before
// the first refresh.
void TformPlayAVIFile::CreateColumns() {
  frameAVIFiles->SetRows({"DESCRIPTION", "FILE_DATE", "FILE_NAME", "FILE_PATH"}, {});
  SetColumnWidths();
  std::string error;
  SetColumnCaptions(error);
}

// Shares of the visible width: at 840 pixels the columns get 210, 120, 120 and 210, which leaves
// 180 before FitColumns runs.
void TformPlayAVIFile::SetColumnWidths() {
  const int width = frameAVIFiles->cxGrid->viewport()->width();
  frameAVIFiles->cxGrid->setColumnWidth(kDescription, width / 4);
  frameAVIFiles->cxGrid->setColumnWidth(kFileDate, width / 7);
  frameAVIFiles->cxGrid->setColumnWidth(kFileName, width / 7);
  frameAVIFiles->cxGrid->setColumnWidth(kFilePath, width / 4);
  frameAVIFiles->FitColumns(false, true);
}

// Returns SetDBGridCaptions' result; every caller in this file passes a local error string and
// discards it.
bool TformPlayAVIFile::SetColumnCaptions(std::string& errorText) {
  return frameAVIFiles->SetDBGridCaptions(
      {TranslateQ("DESCRIPTION"), "c;" + TranslateQ("FILE_DATE"), "c;" + TranslateQ("FILE_NAME"),
       TranslateQ("FILE_PATH")},
      errorText);
}

// Disabled commands are ignored; the base class handles its own commands first, then the four
// handled here.
void TformPlayAVIFile::shr_Action_On_Execute(QAction* sender) {
  if (!sender || !sender->isEnabled()) return;
  Tlform_CXToolbar::shr_Action_On_Execute(sender);
  if (sender == actViewRefresh)
    RefreshData();
  else if (sender == actViewPlayAVIFile)
    DoPlayAVIFile();
  else if (sender == actViewOpenWithSystemPlayer)
    DoOpenWithSystemPlayer();
  else if (sender == actPrintPrintListing)
    DoPrintGrid();
}

// Only a double click in the grid is handled, and it plays the focused file.
void TformPlayAVIFile::WMFrameNotification(int code, const QString&, qintptr) {
  if (code == FN_GRIDDBLCLICK) DoPlayAVIFile();
}

// The direction flips before Ctrl is checked, so a Ctrl click also reverses what the next plain
// click gives; from the start, the first click sorts descending.
void TformPlayAVIFile::WMGridColumnHeaderClick(int column) {
  try {
    g_sortDescending = !g_sortDescending;
    // With Ctrl held, ClearSortRows runs alone and the rows go back to their unsorted order.
    const bool unsorted = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    // The focused file stays focused in its new place.
    const int row = frameAVIFiles->CurrentRow();
    // An empty key never matches a row, because every row's key contains "/".
    const QString focused = row < 0 ? QString()
                                    : frameAVIFiles->CellText(row, kFilePath) + "/" +
                                          frameAVIFiles->CellText(row, kFileName);
    // Repainting stays off through the clear, the sort and the search for the focused row.
    GridUpdate update(frameAVIFiles->cxGrid);
    frameAVIFiles->ClearSortRows();
    if (!unsorted)
      frameAVIFiles->SortRows(column, g_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // A linear search finds the focused file's new index after sorting.
    for (int r = 0; r < frameAVIFiles->RowCount(); ++r) {
      if (frameAVIFiles->CellText(r, kFilePath) + "/" + frameAVIFiles->CellText(r, kFileName) ==
          focused) {
        frameAVIFiles->SetCurrentRow(r);
        break;
      }
    }
  } catch (...) {
    // A sort that fails leaves the list in the order it had; nothing is lost.
  }
}

TDayOfWeekSubDirsArray TformPlayAVIFile::TickedWeekdays() const {
  std::array<bool, 7> ticked{};
  const auto boxes = WeekdayBoxes();
  // Box i and flag i follow Monday to Sunday, the order of WeekdayBoxes.
  for (std::size_t i = 0; i < boxes.size(); ++i) ticked[i] = boxes[i]->isChecked();
  return WeekdayFolders(ticked);
}

bool TformPlayAVIFile::GetListOfAVIFiles(const TDayOfWeekSubDirsArray& weekdayFolders, int& count,
                                         std::string& errorText, std::int64_t& totalBytes) {
  // The outputs are reset on entry, so no earlier values survive a failed listing.
  count = 0;
  totalBytes = 0;
  errorText.clear();
  BusyCursor busy;
  GridUpdate update(frameAVIFiles->cxGrid);
  std::vector<std::string> roots;
  // One root for each capture drive, all passed to the engine in a single call.
  for (const auto& drive : CaptureDrives()) roots.push_back(CaptureRoot(drive.id));
  std::vector<FootageFile> files;
  std::string inner;
  // Qualified to reach the engine's free function rather than this member of the same name.
  const bool ok = vistrelon::GetListOfAVIFiles(weekdayFolders, roots, files, totalBytes, inner);
  // The files found before a failure are listed all the same.
  std::vector<std::vector<QString>> rows;
  rows.reserve(files.size());
  for (const auto& file : files)
    rows.push_back({Q(file.description), Q(file.date), Q(file.fileName), Q(file.folder)});
  // SetRows replaces every row, so the widths and captions are set again after each refill.
  frameAVIFiles->SetRows({"DESCRIPTION", "FILE_DATE", "FILE_NAME", "FILE_PATH"}, std::move(rows));
  SetColumnWidths();
  std::string captionError;
  SetColumnCaptions(captionError);
  count = frameAVIFiles->RowCount();
  // Sorting and focusing only run when at least one file was found.
  if (count > 0) {
    // Newest first, focused, with the keyboard in the list.
    frameAVIFiles->ClearSortRows();
    frameAVIFiles->SortRows(kFileDate, Qt::DescendingOrder);
    frameAVIFiles->SetCurrentRow(0);
    // The keyboard is moved into the grid only while it is shown.
    if (frameAVIFiles->cxGrid->isVisible()) frameAVIFiles->cxGrid->setFocus();
  }
  if (!ok) {
    // The engine's text already names the operation.
    errorText = inner;
    return false;
  }
  return true;
}

void TformPlayAVIFile::DoGetListOfAVIFiles() {
  try {
    int count = 0;
    std::int64_t totalBytes = 0;
    std::string error;
    // A failed listing is rethrown and reported below; the summary line then keeps its previous
    // text.
    if (!GetListOfAVIFiles(TickedWeekdays(), count, error, totalBytes))
      throw std::runtime_error(error);
    // Kilobytes are whole thousands of bytes: 5,678,901 bytes give 5678.
    StatusPanel(0)->setText(FormatCount(count) + " - " + FormatCount(totalBytes / 1000) + " Kb");
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DoGetListOfAVIFiles exception: ") + e.what(), true);
  }
}

// Returns an empty string when no row is focused, which both Play and Open report as no file
// listed.
QString TformPlayAVIFile::FocusedFile() const {
  const int row = frameAVIFiles->CurrentRow();
  if (row < 0) return QString();
  return frameAVIFiles->CellText(row, kFilePath) + "/" + frameAVIFiles->CellText(row, kFileName);
}

void TformPlayAVIFile::DoPlayAVIFile() {
  try {
    const QString file = FocusedFile();
    if (file.isEmpty()) {
      DisplayMsg(Translate("NO_AVI_FILE_LISTED"), false);
      return;
    }
    // A file gone since the listing is reported as the system reports it.
    if (!QFile::exists(file)) throw std::runtime_error(S(file) + ": " + SystemErrorText(ENOENT));
    std::string why;
    // ShowForm_Player returns null and fills why when the capture file cannot be opened.
    if (!ShowForm_Player(S(file), why)) throw std::runtime_error(why);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DoPlayAVIFile exception: ") + e.what(), true);
  }
}

void TformPlayAVIFile::DoOpenWithSystemPlayer() {
  try {
    const QString file = FocusedFile();
    if (file.isEmpty()) {
      DisplayMsg(Translate("NO_AVI_FILE_LISTED"), false);
      return;
    }
    if (!QFile::exists(file)) throw std::runtime_error(S(file) + ": " + SystemErrorText(ENOENT));
    std::string why;
    // The desktop's reason is followed on a new line by the translated PLAYER_NO_PLAYER text,
    // filled with the file.
    if (!ShellOpen(file, why))
      throw std::runtime_error(why + "\r\n" + FillIn(Translate("PLAY_NO_PLAYER"), S(file)));
  } catch (const std::exception& e) {
    // The failure reads as Play's did when Play handed the file to the desktop.
    DisplayMsg(std::string("DoPlayAVIFile exception: ") + e.what(), true);
  }
}

void TformPlayAVIFile::DoPrintGrid() {
  try {
    frameAVIFiles->VPE_Print(TranslateQ(kReportKey), false, kReportKey);
  } catch (const std::exception& e) {
    DisplayMsg(std::string("DoPrintGrid exception: ") + e.what(), true);
  }
}

void TformPlayAVIFile::ApplyLanguage() {
  Tlform_CXToolbar::ApplyLanguage();
  actViewPlayAVIFile->setText(TranslateQ("PLAY_AVI"));
  actViewOpenWithSystemPlayer->setText(TranslateQ("OPEN_WITH_SYSTEM_PLAYER"));
  // Found by the object name set in the constructor, since no member holds this label.
  if (auto* folder = findChild<QLabel*>("lblCaptureFolder"))
    folder->setText(" " + CaptureFolderLine());
  SetCaptions(TranslateQ("CAMERA_LIST_CAPTURED_FOOTAGE"), QString());
  pgDefault->setTabText(pgDefault->indexOf(tsDefault), TranslateQ("AVI_FILE_LIST"));
  // The keys are in the order of WeekdayBoxes, Monday first.
  const char* keys[] = {"~MON", "~TUE", "~WED", "~THU", "~FRI", "~SAT", "~SUN"};
  const auto boxes = WeekdayBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setText(TranslateQ(keys[i]));
  std::string error;
  SetColumnCaptions(error);
  update();
}

// Any exception while building or first filling the browser deletes it and reports the message.
void ShowForm_PlayAVIFile(Tlform* notifyHandle, int key) {
  if (Tlform* open = FindFormByName(kFormName)) {
    ActivateWindow(open);
    return;
  }
  TformPlayAVIFile* form = nullptr;
  try {
    form = new TformPlayAVIFile;
    form->SetNotifyHandle(notifyHandle);
    form->SetFormKey(static_cast<qint32>(key));
    form->CreateColumns();
    form->SetMinMaxPercent(60, 60, 0, 0);
    const QRect screen = ScreenGeometry(form);
    // 80% by 85% of the screen at its top-left corner: 1920 by 1080 gives 1536 by 918.
    form->setGeometry(0, 0, static_cast<int>(screen.width() * 0.8),
                      static_cast<int>(screen.height() * 0.85));
    form->show();
    // The window is painted at once, so it is on screen while the list is gathered under the busy
    // cursor.
    form->repaint();
    form->RefreshData();
  } catch (const std::exception& e) {
    delete form;
    DisplayMsg(std::string("ShowForm_PlayAVIFile exception: ") + e.what(), true);
  }
}

void InstallFootageBrowser() {
  SetFootageBrowserOpener([](QWidget* from) {
    // The notify handle is the caller's top-level window when that is a Tlform, otherwise null,
    // and the key is always 0.
    ShowForm_PlayAVIFile(from ? qobject_cast<Tlform*>(from->window()) : nullptr, 0);
  });
}

}  // namespace vistrelon
