// The camera record editor over a seeded database: validation, the Edit commands, moving
// through the records, the model pick, the action states, the preview against the camera
// simulator and the printed record.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "app/TformEditURL.h"
#include "app/TformMain.h"
#include "app/TformViewChild.h"
#include "app/TformViewParent.h"
#include "app/Tlframe_IPCamViewer.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_DisplayMsg.h"
#include "framework/Tlform_VPE.h"
#include "framework/Tlframe_CXGrid.h"
#include "net/HttpFunctions.h"
#include "services/AppSettings.h"
#include "services/RegIni.h"
#include "services/SettingsTable.h"
#include "support/CameraViews.h"
#include "support/GuiTestSupport.h"
#include "support/RtspCamera.h"

namespace vistrelon {
namespace {

using Row = Tlinspector::Row;

class RecordEditorTest : public testsupport::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    OpenDatabase();
  }
  std::string AddView(const std::string& description, const std::string& host,
                      const std::string& cameraGUID = "", const std::string& port = "80") {
    return testsupport::SeedView([&](vistrelon::TCameraViewRec& v) {
      v = testsupport::DefaultView(description, host, port);
      v.CameraGUID = cameraGUID;
      v.UserName = "admin";
      v.Password = "s3cret";
      v.StretchImage = "1";
      v.DisplayInView1 = "0";
    });
  }
  // Three views; in description order Back Yard, Front Door, Garage.
  void Seed() {
    frontDoor_ = AddView("Front Door", "192.168.1.20", ModelKey("Generic MJPEG Camera"));
    garage_ = AddView("Garage", "garage-cam", "NO-SUCH-MODEL", "8080");
    backYard_ = AddView("Back Yard", "10.0.0.5");
  }
  static std::string ModelKey(const std::string& model) { return testsupport::ModelKey(model); }
  static std::int64_t ViewCount() {
    std::unique_ptr<AdsQuery> query;
    std::int64_t count = 0;
    std::string error;
    EXPECT_TRUE(ADS_SelectQuery(kSharedConnectionName, "SELECT * FROM CA_VIEW", {}, {}, query,
                                count, error));
    return count;
  }
  static TCameraViewRec StoredView(const std::string& description) {
    std::unique_ptr<AdsQuery> query;
    std::int64_t count = 0;
    std::string error;
    EXPECT_TRUE(ADS_SelectQuery(
        kSharedConnectionName,
        ADS_FormatSQL("SELECT * FROM CA_VIEW WHERE Description = %s", {description}), {}, {}, query,
        count, error));
    TCameraViewRec view;
    for (const auto& c : kCameraViewColumns) view.*c.field = ADS_FieldAsString(query.get(), c.name);
    return view;
  }
  TformEditURL* Open(const std::string& key, Tlform* owner = nullptr, const QString& sort = "",
                     bool descending = false) {
    TformEditURL* editor = ShowForm_EditURL(owner, Q(key), sort, descending);
    EXPECT_NE(editor, nullptr);
    if (editor) {
      EXPECT_TRUE(Activate(editor));
    }
    return editor;
  }
  // Makes the window the active one. A window owned by another one counts as active for the
  // window system while its owner is; the commands need it to be the application's active one.
  static bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
  }
  // Types into a row's editor as the operator does (the old text replaced).
  static void Type(TformEditURL* editor, Row* row, const QString& text) {
    editor->theInspector->SetFocusedRow(row);
    auto* edit = qobject_cast<QLineEdit*>(
        editor->theInspector->indexWidget(editor->theInspector->currentIndex()));
    ASSERT_NE(edit, nullptr) << row->Name().toStdString();
    edit->selectAll();
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, text);
    editor->theInspector->PostEditor();
  }
  // Picks a model in the model row's list.
  static void Pick(TformEditURL* editor, const QString& model) {
    editor->theInspector->SetFocusedRow(editor->inspCameraModel);
    auto* combo = qobject_cast<QComboBox*>(
        editor->theInspector->indexWidget(editor->theInspector->currentIndex()));
    ASSERT_NE(combo, nullptr);
    const int at = combo->findText(model);
    ASSERT_GE(at, 0) << model.toStdString();
    combo->setCurrentIndex(at);
    emit combo->activated(at);
  }

  std::string frontDoor_, garage_, backYard_;
};

struct ValidationCase {
  const char* host;
  const char* port;
  const char* path;
  const char* extra;
  const char* hostAfter;
  const char* portAfter;
  const char* pathAfter;
  const char* extraAfter;
  const char* protocol = "HTTP";  // the row before and after
  const char* protocolAfter = "HTTP";
};

TEST_F(RecordEditorTest, ValidationNormalisesTheRowsItAccepts) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  const ValidationCase cases[] = {
      {"HTTP://cam.example/", "8080", "video.cgi", "resolution=2", "cam.example", "8080",
       "/video.cgi", "?resolution=2"},
      {"  http://10.0.0.9  ", "abc", "", "", "10.0.0.9", "80", "", ""},
      {"cam//", "0", " /a.jpg ", "?x=1", "cam", "80", "/a.jpg", "?x=1"},
      {"Http://cam", "70000", "/", " q ", "cam", "80", "/", "?q"},
      {"host", " 81 ", "mjpg", "", "host", "81", "/mjpg", ""},
      {"host", "65535", "", "", "host", "65535", "", ""},
      {"host", "-5", "", "", "host", "80", "", ""},
      // The scheme typed before the host sets the protocol, whose default port is taken.
      {"RTSP://cam.example/", "", "Streaming/Channels/101", "", "cam.example", "554",
       "/Streaming/Channels/101", "", "HTTP", "RTSP"},
      {"cam", "abc", "", "", "cam", "554", "", "", "RTSP", "RTSP"},
      {"cam", "70000", "", "", "cam", "554", "", "", "RTSP", "RTSP"},
      {"cam", "8554", "", "", "cam", "8554", "", "", "RTSP", "RTSP"},
      {"http://cam", "0", "", "", "cam", "80", "", "", "RTSP", "HTTP"},
      {"rtsp://", "", "", "", "", "", "", "", "HTTP", "RTSP"},
  };
  for (const auto& c : cases) {
    editor->inspProtocol->SetText(c.protocol);
    editor->inspHostName->SetText(c.host);
    editor->inspPort->SetText(c.port);
    editor->inspURLPath->SetText(c.path);
    editor->inspExtraInfo->SetText(c.extra);
    EXPECT_EQ(editor->ValidateInput(), *c.hostAfter != 0) << c.host;
    EXPECT_EQ(editor->inspProtocol->Text(), c.protocolAfter) << c.host;
    EXPECT_EQ(editor->inspHostName->Text(), c.hostAfter);
    if (!*c.hostAfter) continue;  // refused: the later rows are left as they are
    EXPECT_EQ(editor->inspPort->Text(), c.portAfter) << c.port;
    EXPECT_EQ(editor->inspURLPath->Text(), c.pathAfter);
    EXPECT_EQ(editor->inspExtraInfo->Text(), c.extraAfter);
  }
  // Only the host of the scheme alone was refused.
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{Translate("~INVALID_USER_INPUT")});
}

TEST_F(RecordEditorTest, ABlankDescriptionOrAHostOfTheSchemeAloneIsRefusedAndFocused) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  editor->inspDescription->SetText("   ");
  EXPECT_FALSE(editor->ValidateInput());
  EXPECT_EQ(editor->theInspector->FocusedRow(), editor->inspDescription);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], Translate("~INVALID_USER_INPUT"));

  editor->inspDescription->SetText("Porch");
  editor->inspHostName->SetText("http://");
  editor->inspPort->SetText("abc");
  EXPECT_FALSE(editor->ValidateInput());
  EXPECT_EQ(editor->theInspector->FocusedRow(), editor->inspHostName);
  EXPECT_EQ(editor->inspHostName->Text(), "");
  EXPECT_EQ(editor->inspPort->Text(), "abc") << "validation stopped at the host";
  EXPECT_EQ(dialogs_.messages.size(), 2u);
  EXPECT_EQ(ErrorLogText().find(Translate("~INVALID_USER_INPUT")), std::string::npos)
      << "not logged";

  // A refused Modify changes nothing stored.
  Type(editor, editor->inspDescription, "   ");
  editor->actEditModify->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 3u);
  EXPECT_EQ(StoredView("Front Door").HostName, "192.168.1.20");
}

TEST_F(RecordEditorTest, AControlCharacterInAnyTextIsRefusedAndItsRowFocused) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  const struct {
    Row* row;
    QString text;
    std::string says;
  } cases[] = {
      {editor->inspDescription,
       QString("Front\x01"
               "Door"),
       "Description holds a control character (code 1)."},
      {editor->inspHostName, "cam\x7f", "HostName holds a control character (code 127)."},
      {editor->inspUsername, "ad\tmin", "Username holds a control character (code 9)."},
      {editor->inspPassword, QString::fromStdString(std::string("p\0w", 3)),
       "Password holds a control character (code 0)."},
      {editor->inspExtraInfo, "?a=1\x1b", "ExtraInfo holds a control character (code 27)."},
  };
  std::size_t shown = 0;
  for (const auto& c : cases) {
    const QString before = c.row->Text();
    c.row->SetText(c.text);
    EXPECT_FALSE(editor->ValidateInput()) << c.says;
    EXPECT_EQ(editor->theInspector->FocusedRow(), c.row) << c.says;
    ASSERT_EQ(dialogs_.messages.size(), ++shown);
    EXPECT_EQ(dialogs_.messages.back(), Translate("~INVALID_USER_INPUT") + "\r\n\r\n" + c.says);
    c.row->SetText(before);
  }
  EXPECT_TRUE(editor->ValidateInput());
  // A refused Modify stores nothing.
  Type(editor, editor->inspDescription, "Front Gate");
  editor->inspPassword->SetText("new\x01pw");
  editor->actEditModify->trigger();
  EXPECT_EQ(dialogs_.messages.size(), shown + 1);
  EXPECT_EQ(StoredView("Front Door").Password, "s3cret");
}

// A host typed as a URL fills the rows it names; the password never stays in the host, and what
// cannot be a host is refused with the host's row focused.
TEST_F(RecordEditorTest, AHostTypedAsAUrlIsTakenApartIntoItsRows) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  editor->inspHostName->SetText(" rtsp://admin:Secr3t@10.0.0.5:8554/live?x=1 ");
  ASSERT_TRUE(editor->ValidateInput());
  EXPECT_EQ(editor->inspHostName->Text(), "10.0.0.5");
  EXPECT_EQ(editor->inspProtocol->Text(), "RTSP");
  EXPECT_EQ(editor->inspUsername->Text(), "admin");
  EXPECT_EQ(editor->inspPassword->Text(), "Secr3t");
  EXPECT_EQ(editor->inspPort->Text(), "8554");
  EXPECT_EQ(editor->inspURLPath->Text(), "/live");
  EXPECT_EQ(editor->inspExtraInfo->Text(), "?x=1");

  const struct {
    QString host;
    std::string says;
  } cases[] = {
      {"cam one", "the host name \"cam one\" holds a character a host name cannot hold (\" \")"},
      {"ftp://cam", "the host names the protocol \"ftp\"; only http and rtsp are known"},
      {"cam:70000", "the port \"70000\" in the host is not a number from 1 to 65535"},
  };
  std::size_t shown = dialogs_.messages.size();
  for (const auto& c : cases) {
    editor->inspHostName->SetText(c.host);
    EXPECT_FALSE(editor->ValidateInput()) << c.says;
    EXPECT_EQ(editor->theInspector->FocusedRow(), editor->inspHostName) << c.says;
    ASSERT_EQ(dialogs_.messages.size(), ++shown);
    EXPECT_EQ(dialogs_.messages.back(), Translate("~INVALID_USER_INPUT") + "\r\n\r\n" + c.says);
  }
}

// New Camera opens the editor on a new record that will show in viewer 1 once saved; the
// preview connects by itself on entering its page.
TEST_F(RecordEditorTest, NewCameraStartsEnabledInViewOneAndItsPreviewConnectsByItself) {
  testsupport::Simulator sim;
  Seed();
  auto* main = new TformMain;
  ASSERT_TRUE(Activate(main));
  // Viewer 1 open, with no layout chosen yet and none of the seeded views in it.
  TformViewParent* viewer = ShowForm_ViewParent(main, 1);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->Tiles().empty());
  ASSERT_TRUE(Activate(main));
  main->actEditNewCamera->trigger();
  auto* editor = qobject_cast<TformEditURL*>(FindFormByName("formEditURL"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->FormKeyText(), "");
  EXPECT_EQ(editor->inspDescription->Text(), "");
  EXPECT_EQ(editor->inspEnabled->Text(), "1");
  EXPECT_EQ(editor->inspDisplayInView1->Text(), "1");
  EXPECT_EQ(editor->inspKeepAspect->Text(), "1");
  Type(editor, editor->inspDescription, "Shed");
  Type(editor, editor->inspHostName, "127.0.0.1");
  Type(editor, editor->inspPort, QString::number(sim.Port()));
  Type(editor, editor->inspURLPath, "/video.mjpg");
  editor->pgDefault->setCurrentWidget(editor->tsURLPreview);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->lframe_IPCamViewer1->HasPicture(); }, 10000))
      << "no Reconnect needed";
  editor->pgDefault->setCurrentWidget(editor->tsDefault);
  editor->actEditInsert->trigger();
  const TCameraViewRec stored = StoredView("Shed");
  EXPECT_EQ(stored.Enabled, "1");
  EXPECT_EQ(stored.DisplayInView1, "1");
  EXPECT_EQ(editor->lblBanner->text(), "Saved: Shed.");
  EXPECT_EQ(main->frameCXGrid->cxGrid->model()->rowCount(), 4);
  // The viewer made room for it, and it is live there.
  ASSERT_EQ(viewer->Tiles().size(), 1u);
  EXPECT_NE(viewer->Tiles()[0]->GetTitle().toStdString().find("Shed"), std::string::npos);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return viewer->Tiles()[0]->frameIPCamViewer->HasPicture(); }, 10000));
  EXPECT_EQ(ReadSetting("formViewParent1", setting::kViewerViewCount), "1");

  // With an unsaved edit, New Camera keeps it and says so.
  Type(editor, editor->inspDescription, "Shed 2");
  ASSERT_TRUE(Activate(main));
  ASSERT_TRUE(main->actEditNewCamera->isEnabled());
  main->actEditNewCamera->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Shed 2");
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages.back(), Translate("~SAVE_BEFORE_MOVING_RECORD_POINTER"));
  editor->actEditUndo->trigger();
  delete main;
}

TEST_F(RecordEditorTest, InsertIsOfferedOnlyAfterAnEditAndStoresTheNormalisedRecord) {
  Seed();
  auto* main = new TformMain;
  ASSERT_TRUE(Activate(main));
  TformEditURL* editor = Open(frontDoor_, main);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspDescription->Text(), "Front Door");
  EXPECT_EQ(editor->FormKeyText(), Q(frontDoor_));
  EXPECT_FALSE(editor->actEditInsert->isEnabled());

  editor->actEditClear->trigger();
  EXPECT_EQ(editor->FormKeyText(), "");
  EXPECT_EQ(editor->inspDescription->Text(), "");
  EXPECT_EQ(editor->inspEnabled->Text(), "0");
  EXPECT_EQ(editor->inspStretchImage->Text(), "1");
  EXPECT_EQ(editor->inspKeepAspect->Text(), "1") << "a new view keeps its picture's shape";
  EXPECT_EQ(editor->inspDisplayInView1->Text(), "0");
  EXPECT_EQ(editor->inspCameraModel->Text(), kPlaceholderModel);
  EXPECT_FALSE(editor->actEditInsert->isEnabled()) << "nothing edited yet";

  Type(editor, editor->inspDescription, " Porch ");
  EXPECT_TRUE(editor->GetRecordModified());
  EXPECT_TRUE(editor->actEditInsert->isEnabled());
  EXPECT_FALSE(editor->actEditModify->isEnabled()) << "a cleared record has no key";
  Type(editor, editor->inspHostName, "http://porch-cam/");
  Type(editor, editor->inspPort, "99999");
  Pick(editor, "Generic JPEG Snapshot Camera");
  EXPECT_EQ(editor->inspURLPath->Text(), "/image.jpg") << "the model's path fills the empty row";
  EXPECT_FALSE(main->DataRefreshNeeded());
  editor->actEditInsert->trigger();

  EXPECT_EQ(ViewCount(), 4);
  const TCameraViewRec stored = StoredView("Porch");
  EXPECT_EQ(stored.HostName, "porch-cam");
  EXPECT_EQ(stored.Port, "80");
  EXPECT_EQ(stored.URLPath, "/image.jpg");
  EXPECT_EQ(stored.CameraGUID, ModelKey("Generic JPEG Snapshot Camera"));
  EXPECT_EQ(stored.Enabled, "0");
  EXPECT_EQ(stored.StretchImage, "1");
  EXPECT_EQ(stored.KeepAspect, "1");
  EXPECT_EQ(stored.ViewGUID.size(), 32u);
  EXPECT_EQ(editor->FormKeyText(), Q(stored.ViewGUID)) << "the new record is shown";
  EXPECT_FALSE(editor->GetRecordModified());
  EXPECT_TRUE(main->DataRefreshNeeded()) << "the main window reloads at its next activation";
  EXPECT_EQ(main->frameCXGrid->cxGrid->model()->rowCount(), 4) << "and at once";
  EXPECT_EQ(editor->lblBanner->text(), "Saved: Porch.");
  EXPECT_TRUE(dialogs_.messages.empty());

  // The list follows once the main window is active again.
  ASSERT_TRUE(Activate(main));
  EXPECT_EQ(main->frameCXGrid->RowCount(), 4);
}

// The motion rows show the stored values, refuse what detection cannot use, and an edit keeps
// the masked cells, which have no row of their own.
TEST_F(RecordEditorTest, MotionRowsAreCheckedAndAnEditKeepsTheMaskedCells) {
  const std::string zones = std::string(16, '1') + std::string(128, '0');
  const std::string key = testsupport::SeedView([&](TCameraViewRec& v) {
    v = testsupport::DefaultView("Drive", "127.0.0.1", "80");
    v.RecordMode = kRecordMotion;
    v.MotionSensitivity = "8";
    v.MotionMinArea = "2.5";
    v.MotionZones = zones;
    v.PreRecordSeconds = "7";
    v.PostRecordSeconds = "30";
  });
  TformEditURL* editor = Open(key);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspRecordMode->Text(), "motion");
  EXPECT_EQ(editor->inspMotionSensitivity->Text(), "8");
  EXPECT_EQ(editor->inspMotionMinArea->Text(), "2.5");
  EXPECT_EQ(editor->inspPreRecordSeconds->Text(), "7");
  EXPECT_EQ(editor->inspPostRecordSeconds->Text(), "30");

  const struct {
    Row* row;
    const char* text;
  } refused[] = {{editor->inspMotionSensitivity, "11"},
                 {editor->inspMotionMinArea, "-1"},
                 {editor->inspPreRecordSeconds, "61"},
                 {editor->inspPostRecordSeconds, "x"}};
  for (const auto& r : refused) {
    const QString before = r.row->Text();
    Type(editor, r.row, r.text);
    EXPECT_FALSE(editor->ValidateInput()) << r.text;
    EXPECT_EQ(editor->theInspector->FocusedRow(), r.row) << r.text;
    Type(editor, r.row, before);
  }

  Type(editor, editor->inspMotionSensitivity, "3");
  Type(editor, editor->inspHostName, "drive-cam");
  editor->actEditModify->trigger();
  const TCameraViewRec stored = StoredView("Drive");
  EXPECT_EQ(stored.HostName, "drive-cam");
  EXPECT_EQ(stored.MotionSensitivity, "3");
  EXPECT_EQ(stored.MotionMinArea, "2.5");
  EXPECT_EQ(stored.MotionZones, zones);
  EXPECT_EQ(stored.PreRecordSeconds, "7");
  EXPECT_EQ(stored.PostRecordSeconds, "30");
  EXPECT_EQ(stored.RecordMode, "motion");
}

TEST_F(RecordEditorTest, ModifyAndUndoWorkOnTheShownRecord) {
  Seed();
  TformEditURL* editor = Open(garage_);
  ASSERT_NE(editor, nullptr);
  Type(editor, editor->inspHostName, "garage-cam-2");
  editor->actEditUndo->trigger();
  EXPECT_EQ(editor->inspHostName->Text(), "garage-cam") << "undo brings the stored values back";
  EXPECT_FALSE(editor->actEditModify->isEnabled());

  Type(editor, editor->inspHostName, "HTTP://garage-cam-2/");
  Type(editor, editor->inspExtraInfo, "res=high");
  editor->actEditModify->trigger();
  const TCameraViewRec stored = StoredView("Garage");
  EXPECT_EQ(stored.ViewGUID, garage_);
  EXPECT_EQ(stored.HostName, "garage-cam-2");
  EXPECT_EQ(stored.ExtraInfo, "?res=high");
  EXPECT_EQ(stored.Port, "8080");
  EXPECT_EQ(stored.Password, "s3cret");
  EXPECT_EQ(editor->FormKeyText(), Q(garage_));
  EXPECT_EQ(ViewCount(), 3);
}

TEST_F(RecordEditorTest, DeletingShowsTheNextRecordAndAfterTheLastOneTheFirst) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);  // the middle one in description order
  ASSERT_NE(editor, nullptr);
  dialogs_.answers = {mrCancel};
  editor->actEditDelete->trigger();
  ASSERT_EQ(dialogs_.prompts.size(), 1u);
  EXPECT_EQ(dialogs_.prompts[0], Translate("~DELETE_ITEM_PROMPT"));
  EXPECT_EQ(ViewCount(), 3) << "declined";

  dialogs_.answers = {mrOK};
  editor->actEditDelete->trigger();
  EXPECT_EQ(ViewCount(), 2);
  EXPECT_EQ(editor->inspDescription->Text(), "Garage") << "the record after the deleted one";

  dialogs_.answers = {mrOK};
  editor->actEditDelete->trigger();  // Garage is the last one
  EXPECT_EQ(ViewCount(), 1);
  EXPECT_EQ(editor->inspDescription->Text(), "Back Yard") << "after the last, the first";
  EXPECT_EQ(editor->FormKeyText(), Q(backYard_));

  dialogs_.answers = {mrOK};
  editor->actEditDelete->trigger();
  EXPECT_EQ(ViewCount(), 0);
  EXPECT_EQ(editor->inspDescription->Text(), "");
  EXPECT_EQ(editor->FormKeyText(), "");
  EXPECT_FALSE(editor->actEditDelete->isEnabled());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(RecordEditorTest, NavigationWalksTheRecordsInTheMainWindowsOrder) {
  Seed();
  TformEditURL* editor = Open(garage_, nullptr, "HostName", true);
  ASSERT_NE(editor, nullptr);
  // Host names descending: garage-cam, 192.168.1.20, 10.0.0.5.
  EXPECT_EQ(editor->inspDescription->Text(), "Garage");
  editor->actNavigateNext->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Front Door");
  editor->actNavigateLast->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Back Yard");
  editor->actNavigateNext->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Back Yard") << "no record after the last";
  editor->actNavigatePrior->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Front Door");
  editor->actNavigateFirst->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Garage");
  EXPECT_EQ(editor->FormKeyText(), Q(garage_));

  // While a record holds an edit, moving is not offered.
  Type(editor, editor->inspDescription, "Garage East");
  EXPECT_FALSE(editor->actNavigateNext->isEnabled());
  editor->actNavigateNext->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Garage East");
}

TEST_F(RecordEditorTest, TheMainWindowCannotMoveAnEditorThatHoldsAnUnsavedEdit) {
  Seed();
  auto* main = new TformMain;
  ASSERT_TRUE(Activate(main));
  main->frameCXGrid->SetCurrentRow(1);  // Front Door
  main->actEditEditURL->trigger();
  auto* editor = qobject_cast<TformEditURL*>(FindFormByName("formEditURL"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Activate(editor));
  EXPECT_EQ(editor->inspDescription->Text(), "Front Door");
  EXPECT_EQ(editor->GetNotifyHandle(), main);

  Type(editor, editor->inspDescription, "Front Door (new)");
  ASSERT_TRUE(Activate(main));
  main->frameCXGrid->SetCurrentRow(2);  // Garage
  main->actEditEditURL->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], Translate("~SAVE_BEFORE_MOVING_RECORD_POINTER"));
  EXPECT_EQ(editor->inspDescription->Text(), "Front Door (new)") << "the edit is kept";
  EXPECT_TRUE(QTest::qWaitFor([editor] { return QApplication::activeWindow() == editor; }))
      << "the editor comes forward";

  editor->actEditUndo->trigger();
  ASSERT_TRUE(Activate(main));
  main->actEditEditURL->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Garage") << "without an edit it moves";
  int editors = 0;
  for (auto* form : Tlform::OpenForms()) editors += qobject_cast<TformEditURL*>(form) ? 1 : 0;
  EXPECT_EQ(editors, 1);

  // A record deleted meanwhile elsewhere.
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Del_URL(frontDoor_, error)) << error;
  ShowForm_EditURL(main, "0123456789ABCDEF0123456789ABCDEF", "", false);
  EXPECT_EQ(dialogs_.messages.back(), Translate("~RECORD_NOT_ACCESSIBLE"));
}

TEST_F(RecordEditorTest, ClosingWithAnUnsavedEditKeepsTheEditorAndTheEdit) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  QPointer<TformEditURL> guard(editor);
  enum class How { CloseCommand, CloseButton };
  for (const How how : {How::CloseCommand, How::CloseButton}) {
    SCOPED_TRACE(static_cast<int>(how));
    dialogs_.messages.clear();
    ASSERT_TRUE(Activate(editor));
    editor->theInspector->SetFocusedRow(editor->inspHostName);
    // Typed but not yet accepted: the open editor still holds the text.
    QTest::keyClicks(QApplication::focusWidget(), "cam2.local");
    if (how == How::CloseCommand)
      editor->actWindowClose->trigger();  // Alt+F4
    else
      editor->close();  // the title bar's close button
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(editor->isVisible());
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0], Translate("~SAVE_BEFORE_MOVING_RECORD_POINTER"));
    EXPECT_EQ(editor->inspHostName->Text(), "cam2.local") << "the edit is kept";
    editor->actEditUndo->trigger();
  }
  // Without an edit it closes at once.
  dialogs_.messages.clear();
  editor->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(RecordEditorTest, TheRefusalToMoveAnEditedRecordComesUpOverTheEditor) {
  Seed();
  auto* main = new TformMain;
  ASSERT_TRUE(Activate(main));
  main->actEditEditURL->trigger();
  auto* editor = qobject_cast<TformEditURL*>(FindFormByName("formEditURL"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Activate(editor));
  Type(editor, editor->inspDescription, "Edited");
  ASSERT_TRUE(Activate(main));

  SetDialogPresenter(nullptr);  // the real dialog
  QWidget* owner = nullptr;
  QString text;
  QTimer::singleShot(0, [&] {
    for (auto* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<Tlform_DisplayMsg*>(w); dialog && dialog->isVisible()) {
        owner = dialog->parentWidget();
        text = dialog->DisplayedText();
        dialog->close();
      }
  });
  main->frameCXGrid->SetCurrentRow(2);
  main->actEditEditURL->trigger();
  SetDialogPresenter(&dialogs_);
  EXPECT_TRUE(text.contains("Save or discard changes")) << text.toStdString();
  EXPECT_EQ(owner, editor);
  EXPECT_TRUE(QTest::qWaitFor([editor] { return QApplication::activeWindow() == editor; }))
      << "the editor stays in front";
  editor->actEditUndo->trigger();
}

TEST_F(RecordEditorTest, EditURLOnAnEmptyListOpensTheEditorWithoutAKey) {
  auto* main = new TformMain;
  ASSERT_TRUE(Activate(main));
  main->actEditEditURL->trigger();
  auto* editor = qobject_cast<TformEditURL*>(FindFormByName("formEditURL"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->FormKeyText(), "");
  EXPECT_EQ(editor->inspDescription->Text(), "");
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(RecordEditorTest, TheModelPickFillsOnlyAnEmptyUrlPath) {
  Seed();
  TformEditURL* editor = Open(garage_);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspCameraModel->Text(), kPlaceholderModel)
      << "a view without a known model shows the placeholder";
  Pick(editor, "Generic JPEG Snapshot Camera");
  EXPECT_EQ(editor->inspURLPath->Text(), "/video.mjpg") << "a typed path is never replaced";
  EXPECT_TRUE(editor->GetRecordModified());

  Type(editor, editor->inspURLPath, "");
  Pick(editor, kPlaceholderModel);
  EXPECT_EQ(editor->inspURLPath->Text(), "") << "the placeholder has no path";
  Pick(editor, "Generic JPEG Snapshot Camera");
  EXPECT_EQ(editor->inspURLPath->Text(), "/image.jpg");

  editor->actEditUndo->trigger();
  EXPECT_EQ(editor->inspDescription->Text(), "Garage");
  editor->actNavigatePrior->trigger();  // Front Door has a known model
  EXPECT_EQ(editor->inspCameraModel->Text(), "Generic MJPEG Camera");
}

// The enabled state of every command, by page, data, key and edit.
TEST_F(RecordEditorTest, TheActionStatesFollowThePageTheDataTheKeyAndTheEdit) {
  struct Expect {
    const char* situation;
    bool reconnect, insert, modify, del, undo, clear, refresh, printDetail, navigate;
  };
  auto check = [](TformEditURL* e, const Expect& x) {
    EXPECT_EQ(e->actViewReconnect->isEnabled(), x.reconnect) << x.situation;
    EXPECT_EQ(e->actEditInsert->isEnabled(), x.insert) << x.situation;
    EXPECT_EQ(e->actEditModify->isEnabled(), x.modify) << x.situation;
    EXPECT_EQ(e->actEditDelete->isEnabled(), x.del) << x.situation;
    EXPECT_EQ(e->actEditUndo->isEnabled(), x.undo) << x.situation;
    EXPECT_EQ(e->actEditClear->isEnabled(), x.clear) << x.situation;
    EXPECT_EQ(e->actViewRefresh->isEnabled(), x.refresh) << x.situation;
    EXPECT_EQ(e->actPrintPrintDetail->isEnabled(), x.printDetail) << x.situation;
    for (auto* a :
         {e->actNavigateFirst, e->actNavigatePrior, e->actNavigateNext, e->actNavigateLast})
      EXPECT_EQ(a->isEnabled(), x.navigate) << x.situation;
  };
  {
    TformEditURL* editor = Open("");
    ASSERT_NE(editor, nullptr);
    check(editor, {"no records", false, false, false, false, false, true, true, true, true});
    Type(editor, editor->inspDescription, "New");
    check(editor, {"no records, edited", false, true, false, false, true, true, true, true, false});
    editor->actEditUndo->trigger();  // an unsaved edit keeps the editor open
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  Seed();
  TformEditURL* editor = Open(backYard_);
  ASSERT_NE(editor, nullptr);
  check(editor, {"a stored record", false, false, false, true, false, true, true, true, true});
  Type(editor, editor->inspPort, "81");
  check(editor,
        {"a stored record, edited", false, true, true, true, true, true, true, true, false});
  editor->actEditClear->trigger();
  check(editor, {"cleared", false, false, false, false, false, true, true, true, true});
  Type(editor, editor->inspDescription, "X");
  check(editor, {"cleared, edited", false, true, false, false, true, true, true, true, false});
  editor->actEditUndo->trigger();
  editor->pgDefault->setCurrentWidget(editor->tsURLPreview);
  ASSERT_EQ(editor->pgDefault->currentWidget(), editor->tsURLPreview);
  check(editor, {"preview, not connected", !editor->lframe_IPCamViewer1->IsConnected(), false,
                 false, false, false, false, false, false, true});
}

TEST_F(RecordEditorTest, ThePreviewConnectsToTheCameraAndTheUrlLineHidesThePassword) {
  testsupport::Simulator camera({"--auth", "basic", "--user", "admin", "--password", "s3cret"});
  const std::string key = AddView("Simulator", "127.0.0.1", ModelKey("Vistrelon Camera Simulator"),
                                  std::to_string(camera.Port()));
  TformEditURL* editor = Open(key);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspPassword->DisplayText(), "******") << "the row shows stars";
  EXPECT_EQ(editor->edtURL->text(), "") << "not connected on the record page";

  // Entering the preview connects it by itself: no Reconnect needed.
  editor->pgDefault->setCurrentWidget(editor->tsURLPreview);
  const QString line = editor->edtURL->text();
  EXPECT_EQ(line,
            QString("(Simulator)  http://admin:*****@127.0.0.1:%1/video.mjpg").arg(camera.Port()));
  EXPECT_FALSE(line.contains("s3cret"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->lframe_IPCamViewer1->HasPicture(); }, 10000))
      << "the camera's picture arrives";
  EXPECT_EQ(editor->shpConnectStatus->Color(), QColor(0, 255, 0));
  EXPECT_FALSE(editor->actViewReconnect->isEnabled());

  // Back on the record page the preview lets the camera go.
  editor->pgDefault->setCurrentWidget(editor->tsDefault);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->lframe_IPCamViewer1->IsConnected(); }, 5000));
  EXPECT_EQ(editor->edtURL->text(), "");
  EXPECT_EQ(editor->shpConnectStatus->Color(), QColor(255, 255, 0));

  // The preview is entered only with rows that make a URL.
  Type(editor, editor->inspHostName, "");
  editor->pgDefault->setCurrentWidget(editor->tsURLPreview);
  EXPECT_EQ(editor->pgDefault->currentWidget(), editor->tsDefault);
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages.back(), Translate("~INVALID_USER_INPUT"));
  EXPECT_EQ(ErrorLogText().find("s3cret"), std::string::npos);
}

// An RTSP camera entered as the operator does: the model's protocol and path, the login, then
// Insert; the preview plays it through the RTSP source.
TEST_F(RecordEditorTest, AnRtspViewIsInsertedAndItsPreviewPlays) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  const std::string password = "p:@/w";
  testsupport::RtspCamera camera({"--size", "320x240", "--rate", "10", "--auth", "digest", "--user",
                                  "admin", "--password", password});
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspProtocol->Text(), "HTTP") << "a view stored as http";
  editor->actEditClear->trigger();
  EXPECT_EQ(editor->inspProtocol->Text(), "HTTP") << "a new view starts as http";
  Type(editor, editor->inspDescription, "Drive");
  Pick(editor, "Vistrelon RTSP Test Camera");
  EXPECT_EQ(editor->inspProtocol->Text(), "RTSP") << "the model's protocol comes with its path";
  EXPECT_EQ(editor->inspURLPath->Text(), "/cam");
  Type(editor, editor->inspHostName, "127.0.0.1");
  Type(editor, editor->inspPort, QString::number(camera.Port()));
  Type(editor, editor->inspUsername, "admin");
  Type(editor, editor->inspPassword, Q(password));
  editor->actEditInsert->trigger();
  const TCameraViewRec stored = StoredView("Drive");
  EXPECT_EQ(stored.Protocol, "rtsp");
  EXPECT_EQ(stored.Port, std::to_string(camera.Port()));
  EXPECT_EQ(stored.URLPath, "/cam");
  EXPECT_EQ(stored.Password, password);
  EXPECT_EQ(editor->inspProtocol->Text(), "RTSP") << "the stored record shown again";

  editor->pgDefault->setCurrentWidget(editor->tsURLPreview);
  ASSERT_EQ(editor->pgDefault->currentWidget(), editor->tsURLPreview);
  editor->actViewReconnect->trigger();
  EXPECT_EQ(editor->edtURL->text(),
            QString("(Drive)  rtsp://admin:*****@127.0.0.1:%1/cam").arg(camera.Port()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->lframe_IPCamViewer1->HasPicture(); }, 15000))
      << "the camera's picture arrives";
  EXPECT_EQ(editor->shpConnectStatus->Color(), QColor(0, 255, 0));
  editor->pgDefault->setCurrentWidget(editor->tsDefault);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->lframe_IPCamViewer1->IsConnected(); }, 5000));
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(ErrorLogText().find(password), std::string::npos);
}

// The preview is a viewer frame like a tile's: a camera that drops comes back by itself.
TEST_F(RecordEditorTest, ThePreviewOfACameraThatDropsComesBackByItself) {
  testsupport::Simulator camera({"--size", "160x120", "--fps", "15"});
  const std::string key = AddView("Simulator", "127.0.0.1", ModelKey("Vistrelon Camera Simulator"),
                                  std::to_string(camera.Port()));
  TformEditURL* editor = Open(key);
  ASSERT_NE(editor, nullptr);
  editor->pgDefault->setCurrentWidget(editor->tsURLPreview);
  editor->actViewReconnect->trigger();
  auto* frame = editor->lframe_IPCamViewer1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->HasPicture(); }, 10000));
  ASSERT_TRUE(camera.Drop(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->IsReconnecting(); }, 5000));
  EXPECT_EQ(editor->shpConnectStatus->Color(), QColor(255, 255, 0));
  EXPECT_TRUE(frame->OutageText().startsWith("No picture since "))
      << frame->OutageText().toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->IsConnected(); }, 15000));
  EXPECT_EQ(editor->shpConnectStatus->Color(), QColor(0, 255, 0));
  EXPECT_EQ(frame->OutageText(), "");
  // Back on the record page the preview lets the camera go, tries included.
  ASSERT_TRUE(camera.Drop(30));
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->IsReconnecting(); }, 5000));
  editor->pgDefault->setCurrentWidget(editor->tsDefault);
  EXPECT_FALSE(frame->IsReconnecting());
  const long connections = camera.Counter("connections");
  QTest::qWait(2500);
  EXPECT_EQ(camera.Counter("connections"), connections);
}

TEST_F(RecordEditorTest, MaskingTheUrlLeavesEverythingButThePassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://admin:pw@host:8080/a?b=1", "http://admin:*****@host:8080/a?b=1"},
      {"http://admin@host/a", "http://admin@host/a"},
      {"http://host:8080/a?user=x:y@z", "http://host:8080/a?user=x:y@z"},
      {"http://a%40b:p%3Aw%40@host/", "http://a%40b:*****@host/"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(MaskUrlPassword(url), shown) << url;
}

TEST_F(RecordEditorTest, PrintDetailPreviewsTheRecordAsNamesAndValues) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  editor->actPrintPrintDetail->trigger();
  auto* preview = qobject_cast<Tlform_VPE*>(
      FindFormByParam("Tlform_VPE", "REPORT_ID_STR", "PREVIEW_CAMERA_URL", true, ";"));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Printer()->pageLayout().orientation(), QPageLayout::Portrait);
  const TCustomReport* report = preview->Report();
  EXPECT_EQ(report->Title(), "Preview Camera URL");
  EXPECT_EQ(report->ColumnTitles(), QStringList({"Name", "Value"}));
  EXPECT_EQ(report->ColumnWidths(), std::vector<int>({50, 50}));
  const auto& rows = report->Rows();
  ASSERT_EQ(rows.size(), 25u) << "four categories and twenty-one rows; the keys are left out";
  EXPECT_EQ(rows[0], QStringList({"Camera Details", ""}));
  EXPECT_EQ(rows[1], QStringList({"   Description", "Front Door"}));
  EXPECT_EQ(rows[3], QStringList({"   Camera Model", "Generic MJPEG Camera"}));
  EXPECT_EQ(rows[5], QStringList({"   Protocol", "HTTP"}));
  EXPECT_EQ(rows[6], QStringList({"   Host Name", "192.168.1.20"}));
  EXPECT_EQ(rows[10], QStringList({"   Second Stream", ""}));
  EXPECT_EQ(rows[12], QStringList({"   Username", "admin"}));
  EXPECT_EQ(rows[13], QStringList({"   Password", "******"}));
  EXPECT_EQ(rows[17], QStringList({"   Keep Aspect Ratio", "1"}));
  EXPECT_EQ(rows[18], QStringList({"   Recording Mode", "off"}));
  EXPECT_EQ(rows[19], QStringList({"   Keep Recordings (Days, 0 = Always)", "0"}));
  EXPECT_EQ(rows[20], QStringList({"   Motion Sensitivity (1 to 10)", "5"}));
  EXPECT_EQ(rows[23], QStringList({"   Seconds Recorded After Motion", "10"}));
  EXPECT_EQ(rows[24], QStringList({"   Only Recorder (Name, Empty = Any)", ""}));
  for (const auto& row : rows) EXPECT_FALSE(row.join("|").contains(Q(frontDoor_)));
}

TEST_F(RecordEditorTest, TheSecondStreamIsAStoredRowAndAnOnvifViewKeepsItsDevice) {
  const std::string key = testsupport::SeedView([](TCameraViewRec& v) {
    v.Description = "Hall";
    v.Enabled = "1";
    v.HostName = "10.0.0.5";
    v.Port = "554";
    v.Protocol = "rtsp";
    v.URLPath = "/main";
    v.OnvifAddress = "http://10.0.0.5/onvif/device_service";
    v.OnvifEndpoint = "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001";
    v.SecondStream = "rtsp://10.0.0.5/sub";
  });
  TformEditURL* editor = Open(key);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspSecondStream->Text(), "rtsp://10.0.0.5/sub");
  for (const char* bad : {"rtsp://op:pw@10.0.0.5/sub", "ftp://10.0.0.5/sub", "rtsp://"}) {
    Type(editor, editor->inspSecondStream, bad);
    dialogs_.messages.clear();
    EXPECT_FALSE(editor->ValidateInput()) << bad;
    ASSERT_EQ(dialogs_.messages.size(), 1u) << bad;
    EXPECT_NE(dialogs_.messages[0].find(bad), std::string::npos) << dialogs_.messages[0];
    EXPECT_EQ(editor->theInspector->FocusedRow(), editor->inspSecondStream) << bad;
  }
  Type(editor, editor->inspSecondStream, " rtsp://10.0.0.5:8554/sub2 ");
  Type(editor, editor->inspDescription, "Hall 2");
  editor->actEditModify->trigger();
  const TCameraViewRec stored = StoredView("Hall 2");
  EXPECT_EQ(stored.SecondStream, "rtsp://10.0.0.5:8554/sub2");
  EXPECT_EQ(stored.OnvifAddress, "http://10.0.0.5/onvif/device_service") << "kept by an edit";
  EXPECT_EQ(stored.OnvifEndpoint, "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001");
}

TEST_F(RecordEditorTest, TheRecordingModeAndTheDaysKeptAreStoredAndABadNumberIsRefused) {
  Seed();
  TformEditURL* editor = Open(frontDoor_);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->inspRecordMode->Text(), "off") << "a view stored before recording existed";
  EXPECT_EQ(editor->inspKeepDays->Text(), "0");
  EXPECT_EQ(editor->inspRecordMode->pickItems, QStringList({"off", "continuous", "motion"}));
  for (const char* bad : {"-1", "ten", "1 2", ""}) {
    Type(editor, editor->inspKeepDays, bad);
    dialogs_.messages.clear();
    EXPECT_FALSE(editor->ValidateInput()) << bad;
    ASSERT_EQ(dialogs_.messages.size(), 1u) << bad;
    EXPECT_EQ(editor->theInspector->FocusedRow(), editor->inspKeepDays) << bad;
  }
  Type(editor, editor->inspKeepDays, "30");
  // The one recorder allowed to record it: a name without blanks, or empty for any.
  for (const char* bad : {"two words", " a b "}) {
    Type(editor, editor->inspRecorder, bad);
    dialogs_.messages.clear();
    EXPECT_FALSE(editor->ValidateInput()) << bad;
    EXPECT_EQ(editor->theInspector->FocusedRow(), editor->inspRecorder) << bad;
  }
  Type(editor, editor->inspRecorder, " north ");
  editor->inspRecordMode->SetText("continuous");
  Type(editor, editor->inspKeepDays, " 030 ");
  editor->actEditModify->trigger();
  const TCameraViewRec stored = StoredView("Front Door");
  EXPECT_EQ(stored.RecordMode, "continuous");
  EXPECT_EQ(stored.KeepDays, "30");
  EXPECT_EQ(stored.Recorder, "north");
  EXPECT_EQ(editor->inspKeepDays->Text(), "30");
  editor->actEditClear->trigger();
  EXPECT_EQ(editor->inspRecordMode->Text(), "off") << "a new view is not recorded";
  EXPECT_EQ(editor->inspKeepDays->Text(), "0");
}

}  // namespace
}  // namespace vistrelon
