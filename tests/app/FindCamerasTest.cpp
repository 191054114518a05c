// Find Cameras in the main window, against the ONVIF test camera: the list of what answered,
// the login asked for and nothing else, and the view it adds.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "MainWindowTestSupport.h"
#include "app/TformFindCameras.h"
#include "app/TformMain.h"
#include "data/camera/CameraDb.h"
#include "framework/Tlframe_CXGrid.h"
#include "services/AppSettings.h"
#include "support/GuiTestSupport.h"
#include "support/OnvifCamera.h"

namespace vistrelon {
namespace {

// Opens the database before each test, so Find Cameras has somewhere to store the views it adds
// and Views() can read them back.
class FindCamerasTest : public testsupport::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    OpenDatabase();
  }
  // Searching and adding run while the test waits. Every click is therefore followed by Idle,
  // which polls Busy for up to 30 s, before the status or the list is read.
  static bool Idle(TformFindCameras* dialog) {
    return QTest::qWaitFor([dialog] { return !dialog->Busy(); }, 30000);
  }
  // A failed select is recorded as a test failure and returns an empty list, so the calling test
  // carries on.
  static std::vector<TCameraViewRec> Views() {
    std::vector<TCameraViewRec> views;
    std::string error;
    EXPECT_TRUE(SelectAllCameraViews(views, error)) << error;
    return views;
  }
};

TEST_F(FindCamerasTest, ListsTheCameraAsksOnlyItsLoginAndAddsBothStreams) {
  // The camera accepts only op/pw. The two stream URIs it reports are what the added view must
  // carry.
  testsupport::OnvifCamera camera({"--name", "Hall Camera", "--maker", "Acme", "--model", "M1",
                                   "--user", "op", "--password", "pw", "--clock-offset", "-3600",
                                   "--main-uri", "rtsp://127.0.0.1:8554/main", "--second-uri",
                                   "rtsp://127.0.0.1:8554/second"});
  TformMain* main = Open();
  ASSERT_TRUE(main->actEditFindCameras->isEnabled());
  main->actEditFindCameras->trigger();
  auto* dialog = main->findChild<TformFindCameras*>("formFindCameras");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(Idle(dialog));
  // The address box asks one camera directly in IP:PORT form, here the test camera's discovery
  // port on loopback.
  dialog->edtAddress->setText("127.0.0.1:" + QString::number(camera.DiscoveryPort()));
  dialog->btnSearch->click();
  ASSERT_TRUE(Idle(dialog));
  ASSERT_EQ(dialog->lstCameras->topLevelItemCount(), 1) << dialog->StatusText().toStdString();
  EXPECT_EQ(dialog->StatusText().toStdString(), "1 camera answered. Pick it and add it.");
  const QTreeWidgetItem* item = dialog->lstCameras->topLevelItem(0);
  // Columns 0 to 3 hold the device address, name, maker and model. Column 4 names the list entry
  // once the camera has been added.
  EXPECT_EQ(item->text(0).toStdString(), camera.DeviceAddress());
  EXPECT_EQ(item->text(1), "Hall Camera");
  EXPECT_EQ(item->text(2), "Acme");
  EXPECT_EQ(item->text(3), "M1");

  // The login dialog holds a user name and a password (masked), nothing else. A wrong
  // password adds nothing and says why.
  const auto answerLogin = [&](const QString& user, const QString& password) {
    // The queued call runs once the login dialog's modal loop has started inside the btnAdd click
    // below. A failed ASSERT in it ends only this lambda, not the test.
    QTimer::singleShot(0, [&, user, password] {
      auto* login = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(login, nullptr);
      const auto edits = login->findChildren<QLineEdit*>();
      // Exactly two line edits, the user name and the password, so the login asks for nothing
      // else.
      ASSERT_EQ(edits.size(), 2);
      auto* passwordEdit = login->findChild<QLineEdit*>("edtPassword");
      ASSERT_NE(passwordEdit, nullptr);
      EXPECT_EQ(passwordEdit->echoMode(), QLineEdit::Password);
      login->findChild<QLineEdit*>("edtUser")->setText(user);
      passwordEdit->setText(password);
      login->accept();
    });
    dialog->btnAdd->click();
    ASSERT_TRUE(Idle(dialog));
  };
  answerLogin("op", "wrong");
  EXPECT_TRUE(dialog->StatusText().contains("wrong user name or password"))
      << dialog->StatusText().toStdString();
  // The refused login stores no view at all.
  EXPECT_TRUE(Views().empty());

  answerLogin("op", "pw");
  EXPECT_EQ(dialog->StatusText(),
            "Added: Hall Camera (main stream 1920x1080, second stream 640x360).");
  const auto views = Views();
  ASSERT_EQ(views.size(), 1u);
  const TCameraViewRec& v = views[0];
  EXPECT_EQ(v.Description, "Hall Camera");
  EXPECT_EQ(v.Protocol, "rtsp");
  // The main stream URI is split into host, port and path fields, while the second stream is
  // stored whole.
  EXPECT_EQ(v.HostName + ":" + v.Port + v.URLPath, "127.0.0.1:8554/main");
  EXPECT_EQ(v.SecondStream, "rtsp://127.0.0.1:8554/second");
  EXPECT_EQ(v.UserName + "/" + v.Password, "op/pw");
  EXPECT_EQ(v.OnvifAddress, camera.DeviceAddress());
  EXPECT_EQ(v.OnvifEndpoint, "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001");
  // Both fields hold "1", so the enabled view shows in viewer 1 without further setup.
  EXPECT_EQ(v.Enabled + v.DisplayInView1, "11") << "it shows in the viewer at once";
  // The main list shows it without Refresh.
  EXPECT_EQ(main->frameCXGrid->RowCount(), 1);
  // Viewer 1, whose layout was never chosen, gets a tile for it.
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount", ""), "1");
  EXPECT_EQ(dialog->lstCameras->topLevelItem(0)->text(4), "Hall Camera");

  // Found again, it says it is in the list; adding it once more is asked first, and Cancel adds
  // nothing and asks for no login.
  dialog->btnSearch->click();
  ASSERT_TRUE(Idle(dialog));
  ASSERT_EQ(dialog->lstCameras->topLevelItemCount(), 1);
  EXPECT_EQ(dialog->lstCameras->topLevelItem(0)->text(4), "Hall Camera");
  // Clearing the prompts means the size check below counts only the duplicate question. With no
  // answer queued, that question ends as Cancel, so nothing is added and no login appears.
  dialogs_.prompts.clear();
  dialog->btnAdd->click();
  ASSERT_EQ(dialogs_.prompts.size(), 1u);
  EXPECT_EQ(dialogs_.prompts[0], camera.DeviceAddress() +
                                     " is in the camera list already, as Hall Camera. Add it once "
                                     "more?");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no login asked";
  EXPECT_EQ(Views().size(), 1u);
  // OK: a second view of the same camera, as the user wants.
  dialogs_.answers.push_back(mrOK);
  answerLogin("op", "pw");
  EXPECT_EQ(Views().size(), 2u);
  dialog->btnClose->click();
}

TEST_F(FindCamerasTest, SaysWhenNothingAnswers) {
  // A reserved port on which nothing answers, so the search ends with an empty list.
  testsupport::ReservedPort nobody;
  TformMain* main = Open();
  main->actEditFindCameras->trigger();
  auto* dialog = main->findChild<TformFindCameras*>("formFindCameras");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(Idle(dialog));
  dialog->edtAddress->setText("127.0.0.1:" + QString::number(nobody.Port()));
  dialog->btnSearch->click();
  // Checked before Idle: while the search runs, Search is disabled.
  EXPECT_FALSE(dialog->btnSearch->isEnabled()) << "one search at a time";
  ASSERT_TRUE(Idle(dialog));
  EXPECT_EQ(dialog->StatusText(),
            "No camera answered. A camera on another network can be asked by its address.");
  EXPECT_FALSE(dialog->btnAdd->isEnabled());
  // The port 99999 is above 65535, so the address is rejected before anything is asked.
  dialog->edtAddress->setText("10.0.0.1:99999");
  dialog->btnSearch->click();
  ASSERT_TRUE(Idle(dialog));
  EXPECT_TRUE(dialog->StatusText().contains("is not IP[:PORT]"))
      << dialog->StatusText().toStdString();
}

}  // namespace
}  // namespace vistrelon
