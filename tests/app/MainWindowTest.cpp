// The main window over a seeded database, as the operator sees it.
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "MainWindowTestSupport.h"
#include "app/TformAbout.h"
#include "app/TformMain.h"
#include "data/camera/CameraDb.h"
#include "data/camera/CameraTables.h"
#include "data/engine/AdsDatabase.h"
#include "data/registry/RecorderStatus.h"
#include "framework/Tlframe_CXGrid.h"
#include "services/AppPaths.h"
#include "services/AppSettings.h"
#include "services/IniFile.h"
#include "services/RegIni.h"
#include "support/CameraViews.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

// The grid shows this bullet for a set flag and an empty cell for a clear one.
const QString kBullet = QString(QChar(0x2022));

class MainWindowTest : public testsupport::MainWindowTestBase {
 protected:
  // Three views: description, enabled, host, port, path, shown in view 1.
  void Seed() {
    OpenDatabase();
    frontDoor_ = AddView("Front Door", "1", "192.168.1.20", "80", "/video.mjpg", "1");
    garage_ = AddView("Garage", "1", "garage-cam", "8080", "/image.jpg", "0", "rtsp");
    backYard_ = AddView("Back Yard", "0", "10.0.0.5", "81", "/mjpg", "1");
  }
  static QAbstractItemModel* List(TformMain* main) { return main->frameCXGrid->cxGrid->model(); }
  // Reads the display text of one column for every row, top to bottom.
  static QStringList Column(TformMain* main, int column) {
    QStringList texts;
    for (int r = 0; r < List(main)->rowCount(); ++r)
      texts << List(main)->index(r, column).data().toString();
    return texts;
  }
  static QStringList Headers(TformMain* main) {
    QStringList texts;
    for (int c = 0; c < List(main)->columnCount(); ++c)
      texts << List(main)->headerData(c, Qt::Horizontal).toString();
    return texts;
  }
  // The key comes from the grid's data set, because the GUID is not among the model's visible
  // columns.
  static std::string SelectedKey(TformMain* main) {
    return ADS_FieldAsString(main->frameCXGrid->GetDataSet(), "ViewGUID");
  }
  static void ClickHeader(TformMain* main, int column) {
    auto* header = main->frameCXGrid->cxGrid->horizontalHeader();
    // The click lands 5 pixels inside the section at mid height, so it hits the intended column
    // and not a neighbour's edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    Settle();
  }

  std::string frontDoor_, garage_, backYard_;
};

TEST_F(MainWindowTest, ListsTheViewsWithBulletsForSetFlagsAndWithoutTheirKeys) {
  Seed();
  TformMain* main = Open();
  EXPECT_EQ(main->windowTitle(), "V i s t r e l o n  -  V2.0");
  EXPECT_EQ(Headers(main),
            QStringList({"Description", "Enabled", "Host Name", "Port", "URL Path", "View In #1",
                         "Protocol", "Recording Mode", "Recording Now"}));
  // Rows are sorted by Description ascending when the window opens.
  EXPECT_EQ(Column(main, 0), QStringList({"Back Yard", "Front Door", "Garage"}));
  // Back Yard was seeded with enabled "0", so its cell is empty while the two enabled views show
  // bullets.
  EXPECT_EQ(Column(main, 1), QStringList({"", kBullet, kBullet}));
  EXPECT_EQ(Column(main, 2), QStringList({"10.0.0.5", "192.168.1.20", "garage-cam"}));
  EXPECT_EQ(Column(main, 5), QStringList({kBullet, kBullet, ""}));
  EXPECT_EQ(Column(main, 6), QStringList({"http", "http", "rtsp"}));
  EXPECT_EQ(Column(main, 7), QStringList({"off", "off", "off"}));
  // No recorder status rows exist yet, so Recording Now is empty for every view.
  EXPECT_EQ(Column(main, 8), QStringList({"", "", ""}));
  // Only the horizontal bits are compared, since the alignment role may also carry a vertical
  // flag.
  for (int c : {1, 5, 8})
    EXPECT_EQ(List(main)->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
  // No visible column may contain a view's GUID.
  for (int c = 0; c < List(main)->columnCount(); ++c)
    EXPECT_FALSE(Column(main, c).contains(QString::fromStdString(frontDoor_)))
        << "the keys are hidden";
  EXPECT_EQ(SelectedKey(main), backYard_) << "the first row is current";
  EXPECT_EQ(main->frameCXGrid->lblFind->text(), " (3 Items)  -  Find: ");
  // The first status panel holds a clock in the form year.month.day hour:minute:second.
  EXPECT_TRUE(QRegularExpression("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}$")
                  .match(main->StatusPanel(0)->text())
                  .hasMatch())
      << main->StatusPanel(0)->text().toStdString();
  EXPECT_TRUE(dialogs_.messages.empty());

  // Start-up recorded where the program is installed.
  std::string error, path;
  // Opening the window writes the program folder under the install key, read back here from the
  // machine store.
  ASSERT_TRUE(Reg_GetKeyValue(*installStore_, "MACHINE", kInstallKeyPath, "", error, path, "Path"))
      << error;
  EXPECT_EQ(path, GetExeFolder());

  // The commands this window hides, and Go To shown but off.
  EXPECT_TRUE(main->actToolsUpdateCameraModels->isEnabled());
  EXPECT_FALSE(main->actEditInsert->isVisible());
  EXPECT_TRUE(main->actWindowGoTo->isVisible());
  EXPECT_FALSE(main->actWindowGoTo->isEnabled());
}

TEST_F(MainWindowTest, TheListShowsEachViewsRecordingModeAndWhetherARecorderRecordsItNow) {
  Seed();
  std::string error;
  // Both Front Door and Garage are switched to continuous recording through the same update path
  // the editor uses.
  for (const auto& [key, mode] : {std::pair{frontDoor_, "continuous"}, {garage_, "continuous"}}) {
    std::vector<TCameraViewRec> views;
    ASSERT_TRUE(SelectAllCameraViews(views, error)) << error;
    auto view = *std::find_if(views.begin(), views.end(),
                              [&](const TCameraViewRec& v) { return v.ViewGUID == key; });
    view.RecordMode = mode;
    ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(view, error)) << error;
  }
  // Milliseconds since the epoch, the unit of the status row's SinceMs and UpdatedMs.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  RecorderStatusRow status;
  status.Recorder = "nvr1";
  status.ViewGUID = frontDoor_;
  status.State = kStateRecording;
  status.SinceMs = status.UpdatedMs = now;
  ASSERT_TRUE(UpsertRecorderStatus(status, error)) << error;
  status.ViewGUID = garage_;  // a recorder that stopped reporting records nothing now
  // The second row is dated two freshness windows back, so it counts as stale even though its
  // state is recording.
  status.UpdatedMs = now - 2 * kRecorderStatusFreshMs;
  ASSERT_TRUE(UpsertRecorderStatus(status, error)) << error;
  TformMain* main = Open();
  EXPECT_EQ(Column(main, 0), QStringList({"Back Yard", "Front Door", "Garage"}));
  EXPECT_EQ(Column(main, 7), QStringList({"off", "continuous", "continuous"}));
  // Only the fresh row names its recorder; Back Yard keeps mode "off" and the stale Garage row
  // shows nothing.
  EXPECT_EQ(Column(main, 8), QStringList({"", "nvr1", ""}));
}

TEST_F(MainWindowTest, HeaderClicksSortByTheColumnAndFlipTheDirectionEveryTime) {
  Seed();
  TformMain* main = Open();
  ClickHeader(main, 2);  // Host Name: the first click sorts descending
  EXPECT_EQ(Column(main, 0), QStringList({"Garage", "Front Door", "Back Yard"}));
  EXPECT_EQ(main->SortFieldName(), "HostName");
  ClickHeader(main, 0);  // another column: the flag flips again, so ascending
  EXPECT_EQ(Column(main, 0), QStringList({"Back Yard", "Front Door", "Garage"}));
  ClickHeader(main, 0);
  EXPECT_EQ(Column(main, 0), QStringList({"Garage", "Front Door", "Back Yard"}));
  // The direction flag flips again to ascending, and an empty flag cell sorts before a bullet.
  ClickHeader(main, 1);  // Enabled: the flags sort by their bullets
  EXPECT_EQ(Column(main, 1).first(), "");
}

TEST_F(MainWindowTest, RefreshKeepsTheSelectedViewAndFallsBackToTheFirstRow) {
  Seed();
  TformMain* main = Open();
  // Row 2 is Garage, the last of the three rows sorted by description.
  main->frameCXGrid->SetCurrentRow(2);
  ASSERT_EQ(SelectedKey(main), garage_);
  const std::string attic = AddView("Attic", "1", "attic", "80", "/", "0");
  QTest::keyClick(main, Qt::Key_F5);
  // Attic sorts first, so after F5 the kept Garage view moves from row 2 to row 3.
  EXPECT_EQ(Column(main, 0), QStringList({"Attic", "Back Yard", "Front Door", "Garage"}));
  EXPECT_EQ(SelectedKey(main), garage_);
  EXPECT_EQ(main->frameCXGrid->CurrentRow(), 3);

  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Del_URL(garage_, error)) << error;
  // The selected view was deleted, so the refresh falls back to the first row, now Attic, and the
  // count drops to 3.
  QTest::keyClick(main, Qt::Key_F5);
  EXPECT_EQ(SelectedKey(main), attic);
  EXPECT_EQ(main->frameCXGrid->lblFind->text(), " (3 Items)  -  Find: ");
}

TEST_F(MainWindowTest, ChangesMadeElsewhereAreLoadedWhenTheWindowIsActivatedAgain) {
  Seed();
  TformMain* main = Open();
  auto* editor = new Tlform;
  editor->SetNotifyHandle(main);
  ASSERT_TRUE(ShowActive(editor));
  AddView("Attic", "1", "attic", "80", "/", "0");
  // The refresh notice arrives while the editor is active, so the list keeps three rows until the
  // main window is activated again.
  editor->SendDataRefreshNeeded();
  EXPECT_EQ(List(main)->rowCount(), 3);
  ASSERT_TRUE(ShowActive(main));
  EXPECT_EQ(List(main)->rowCount(), 4);
}

TEST_F(MainWindowTest, FindInTheListWalksForwardFromTheSelectedRow) {
  Seed();
  TformMain* main = Open();
  auto* box = main->frameCXGrid->lstFind;
  box->setFocus();
  // The mixed case still matches garage-cam, so the search ignores case and selects the matching
  // cell's column.
  QTest::keyClicks(box->lineEdit(), "garage-CAM");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(SelectedKey(main), garage_);
  EXPECT_EQ(main->frameCXGrid->cxGrid->currentIndex().column(), 2) << "the Host Name column";
  // From the last row the search starts again at the first.
  box->setEditText("");
  // Garage is the last row, so the search starts again at the first and stops on Back Yard, whose
  // path is "/mjpg".
  QTest::keyClicks(box->lineEdit(), "/");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(SelectedKey(main), backYard_);
  // Only a row above the current one matches: nothing moves.
  main->frameCXGrid->SetCurrentRow(1);
  box->setEditText("");
  // From Front Door only Back Yard contains "back", and it lies above, so the selection stays put.
  QTest::keyClicks(box->lineEdit(), "back");
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(SelectedKey(main), frontDoor_);
  QStringList kept;
  for (int i = 0; i < box->count(); ++i) kept << box->itemText(i);
  // "back" found nothing and is not kept, while the two texts that matched are stored in sorted
  // order.
  EXPECT_EQ(kept, QStringList({"/", "garage-CAM"})) << "found texts are kept, sorted";
}

TEST_F(MainWindowTest, TheLanguageMenuTranslatesEveryOpenWindowAtOnce) {
  Seed();
  TformMain* main = Open();
  auto* other = new Tlform_CXToolbar;
  other->setWindowTitle("Other");
  other->show();
  ASSERT_TRUE(ShowActive(main));
  EXPECT_EQ(main->actSystemExit->text(), "Exit");

  QList<QAction*> languages;
  for (auto* a : main->mnuSystemLanguage->actions())
    if (!a->isSeparator()) languages << a;
  // Four languages are listed once separators are skipped, exactly one is checked, and at first it
  // is the top entry.
  ASSERT_EQ(languages.size(), 4);
  int pressed = 0;
  QAction* french = nullptr;
  for (auto* a : languages) {
    pressed += a->isChecked() ? 1 : 0;
    if (a->text().startsWith("FR")) french = a;
  }
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(languages.first()->isChecked()) << languages.first()->text().toStdString();
  ASSERT_NE(french, nullptr);

  french->trigger();
  EXPECT_TRUE(french->isChecked());
  EXPECT_FALSE(languages.first()->isChecked());
  EXPECT_EQ(main->actEditEditURL->text(), "Modifier l'URL");
  EXPECT_EQ(main->actSystemExit->text(), "Quitter");
  EXPECT_EQ(main->actSystem->text(), QString::fromUtf8("&Système")) << "opened with Alt+S";
  // Choosing a language retranslates every open window, including the other toolbar form shown
  // before.
  EXPECT_EQ(other->actSystemExit->text(), "Quitter") << "the other window too";
  EXPECT_EQ(Headers(main).at(2), QString::fromUtf8("Nom d'hôte"));
  EXPECT_EQ(main->pgDefault->tabText(0), QString::fromUtf8("URL des caméras"));
  EXPECT_TRUE(main->frameCXGrid->lblFind->text().endsWith("Rechercher: "))
      << main->frameCXGrid->lblFind->text().toStdString();

  IniFile profile;
  profile.Load(GetLanguageProfileFileName());
  // The choice is written to the language profile, so it is used again on the next start.
  EXPECT_EQ(profile.ReadString("~vistrelon", "LANG_CURRENT", ""), "FR") << "the choice is kept";
}

TEST_F(MainWindowTest, GoToStaysDisabledAfterTheWindowMenuOpenedWithAnotherWindowOpen) {
  Seed();
  TformMain* main = Open();
  auto* other = new Tlform_CXToolbar;
  other->setWindowTitle("Other");
  other->show();
  ASSERT_TRUE(ShowActive(main));
  // Opening the Window menu rebuilds the Go To submenu from the open windows, yet both the action
  // and the submenu must stay disabled.
  main->mnuWindow->popup(main->mapToGlobal(QPoint(10, 10)));
  Settle();
  QStringList listed;
  for (QAction* entry : main->mnuWindowGoto->actions())
    if (!entry->isSeparator()) listed << entry->text();
  EXPECT_EQ(listed, QStringList({"Other"})) << "the menu was rebuilt";
  EXPECT_FALSE(main->actWindowGoTo->isEnabled());
  EXPECT_FALSE(main->mnuWindowGoto->isEnabled());
  main->mnuWindow->close();
}

TEST_F(MainWindowTest, CancellingTheExitQuestionKeepsTheProgramRunning) {
  Seed();
  TformMain* main = Open();
  QPointer<TformMain> guard(main);
  // Each prompt takes the next queued answer, so Cancel here answers the exit question.
  dialogs_.answers = {mrCancel};
  main->actSystemExit->trigger();
  ASSERT_EQ(dialogs_.prompts.size(), 1u);
  EXPECT_EQ(dialogs_.prompts[0], Translate("~EXIT_PROGRAM"));
  EXPECT_TRUE(main->isVisible());
  EXPECT_TRUE(main->tmrDateTime->isActive());
  const QString before = main->StatusPanel(0)->text();
  // The clock shows seconds, so within three seconds its text must change while the program keeps
  // running.
  EXPECT_TRUE(QTest::qWaitFor([&] { return main->StatusPanel(0)->text() != before; }, 3000))
      << "the clock keeps ticking";

  dialogs_.answers = {mrOK};
  // With OK queued the window closes, stops its clock, and is deleted once deferred deletes are
  // processed, which clears the guard.
  EXPECT_TRUE(main->close());
  EXPECT_FALSE(main->tmrDateTime->isActive());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(dialogs_.prompts.size(), 2u);
}

TEST_F(MainWindowTest, MissingDatabaseFilesAreReportedAndTheWindowOpensWithAnEmptyList) {
  std::string error;
  // The engine is pointed at a Data folder that is then removed, so both the index update and the
  // first load fail.
  ASSERT_TRUE(ADSInitializeAt(home_.Path() + "Data/", error)) << error;
  std::filesystem::remove_all(home_.Path() + "Data");
  TformMain* main = Open();
  // Two messages, in this order: the index update's error first, then the refresh's query error.
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[0].rfind("DoUpdateDatabaseIndex exception: ", 0), 0u)
      << dialogs_.messages[0];
  EXPECT_EQ(
      dialogs_.messages[1].rfind("DoDataRefreshNeeded exception: ExecuteQuery exception: ", 0), 0u)
      << dialogs_.messages[1];
  EXPECT_EQ(List(main)->rowCount(), 0);
  // With no rows the count label reads "no item" instead of a number.
  EXPECT_EQ(main->frameCXGrid->lblFind->text(), " (no item)  -  Find: ");
  EXPECT_TRUE(main->isVisible());
  const std::string log = ErrorLogText();
  EXPECT_NE(log.find("DoUpdateDatabaseIndex exception: "), std::string::npos) << log;
  EXPECT_NE(log.find("DoDataRefreshNeeded exception: "), std::string::npos) << log;
}

TEST_F(MainWindowTest, HelpOpensTheManualAndAFailureIsShown) {
  Seed();
  QStringList opened;
  bool desktopWorks = true;
  // The opener records each URL and returns desktopWorks, so the test can make the desktop fail
  // for the second request.
  SetUrlOpener([&](const QString& url) {
    opened << url;
    return desktopWorks;
  });
  TformMain* main = Open();
  // F1 on the grid opens the local manual file, which must exist.
  QTest::keyClick(main->frameCXGrid->cxGrid, Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith("/VistrelonManual.htm")) << opened[0].toStdString();
  EXPECT_TRUE(QFile::exists(opened[0]));

  desktopWorks = false;
  main->actHelpHelpContents->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // When the opener fails, the help command shows one message with this prefix.
  EXPECT_EQ(dialogs_.messages[0].rfind("ApplicationOnHelp exception: ", 0), 0u);
  SetUrlOpener(nullptr);
}

TEST_F(MainWindowTest, UpdateCameraModelsWaitsForTheEditorAndReportsItsOutcome) {
  Seed();
  testsupport::TempDir files;
  {
    std::ofstream out(files.Path() + "CameraModel.txt");
    out << "[Test Cam 9000]\r\nURLPath=/cgi/jpg\r\nUpdated=2024-03-01 10:00:00\r\n";
  }
  testsupport::Simulator simulator({"--files", files.Path()});
  TformMain* main = Open();

  // An open form named formEditURL blocks the update: the user is asked to close it and the editor
  // is brought forward.
  auto* editor = new Tlform;
  editor->setObjectName("formEditURL");
  editor->show();
  ASSERT_TRUE(ShowActive(main));
  main->actToolsUpdateCameraModels->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], Translate("CLOSE_EDIT_BEFORE_PROCEEDING"));
  EXPECT_TRUE(QTest::qWaitForWindowActive(editor)) << "the editor comes to the front";
  delete editor;

  // A URL the simulator cannot serve makes the download fail; the error is shown and logged.
  WriteSetting("Update", "CameraModelURL", simulator.Url("/Missing.txt"));
  ASSERT_TRUE(ShowActive(main));
  main->actToolsUpdateCameraModels->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(dialogs_.messages[1].rfind("DoUpdateCameraModels exception: INetDownloadFile", 0), 0u)
      << dialogs_.messages[1];
  EXPECT_NE(ErrorLogText().find("DoUpdateCameraModels exception: "), std::string::npos);

  WriteSetting("Update", "CameraModelURL", simulator.Url("/CameraModel.txt"));
  main->actToolsUpdateCameraModels->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 3u);
  // The served file adds a camera model, found below as exactly one CA_CAMERA row.
  EXPECT_EQ(dialogs_.messages[2], Translate("~OPERATION_COMPLETED_SUCCESSFULLY"));
  std::unique_ptr<AdsQuery> query;
  std::int64_t count = 0;
  std::string error;
  ASSERT_TRUE(ADS_SelectQuery(kSharedConnectionName,
                              "SELECT URLPath FROM CA_CAMERA WHERE Model = 'Test Cam 9000'", {}, {},
                              query, count, error))
      << error;
  EXPECT_EQ(count, 1);
}

TEST_F(MainWindowTest, TheAboutBoxNamesTheProgramAndItsVersion) {
  QStringList opened;
  SetUrlOpener([&](const QString& url) {
    opened << url;
    return true;
  });
  auto* box = new TformAbout;
  box->ExtraText = "Copyright (C) Halvorane";
  box->LinkCaption = "Visit us at www.halvorane.com";
  box->LinkURL = "http://www.halvorane.com";
  box->show();
  // The title and the version line are built from the application name, and the legal text starts
  // with that line followed by the extra text.
  EXPECT_EQ(box->windowTitle(), "About test_app");
  EXPECT_EQ(TformAbout::VersionLine(), QString("test_app V") + VISTRELON_VERSION);
  EXPECT_TRUE(box->lblLegal->text().startsWith(TformAbout::VersionLine() +
                                               "\nCopyright (C) Halvorane\n\nThis computer"))
      << box->lblLegal->text().toStdString();

  // Entering the link label shows the raw URL underlined, a click hands that URL to the opener,
  // and leaving restores the caption.
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(box->lblURL, &enter);
  EXPECT_EQ(box->lblURL->text(), "http://www.halvorane.com");
  EXPECT_TRUE(box->lblURL->font().underline());
  QTest::mouseClick(box->lblURL, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList({"http://www.halvorane.com"}));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(box->lblURL, &leave);
  EXPECT_EQ(box->lblURL->text(), "Visit us at www.halvorane.com");
  SetUrlOpener(nullptr);
}

}  // namespace
}  // namespace vistrelon
