// A camera list written by the first release (tests/data/fixtures: no protocol column, columns
// that compare with case) opens through the program's start-up path and keeps working.
#include <gtest/gtest.h>

#include <filesystem>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsConnection.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// Each test starts from a fresh copy of the first-release fixture in the data folder, opened
// through ADSInitializeWithTables as the program does at start-up, so every check sees the fixture
// after that start-up path has run.
class FirstReleaseDatabaseTest : public DataTest {
 protected:
  // ADSFinalize runs before the folder is emptied and refilled, so the ADSInitializeWithTables
  // call below opens the copied fixture afresh. The test body at 124 uses the same
  // finalize-then-initialise pair as a second start.
  void SetUp() override {
    Start(false);
    ADSFinalize();
    std::filesystem::remove_all(DataFolder());
    std::filesystem::create_directories(DataFolder());
    // The copy takes the name kDatabaseFileName so that initialising on DataFolder() finds it as
    // the program's own database.
    std::filesystem::copy_file(
        std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/Vistrelon.sqlite",
        DataFolder() + kDatabaseFileName);
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, and the engine's message is
    // printed with it.
    ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  }
  // Gives the first column of every row as text, in the order the query yields them. Because only
  // FieldNames()[0] is read, callers fold several values into one expression (a || '|' || b) to
  // check them together.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> values;
    auto q = Select(sql);
    for (q->First(); !q->Eof(); q->Next()) values.push_back(q->FieldByName(q->FieldNames()[0]));
    return values;
  }
};

TEST_F(FirstReleaseDatabaseTest, ItsViewsAreListedAsHttpViewsWithEverythingElseKept) {
  TCameraViewList list;
  int count = 0;
  std::string error;
  // The list for view 1 holds the enabled views shown there. The two rows must come back with
  // every first-release field intact and a protocol of "http" on both the view and its camera
  // model.
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 2);  // "Garage" is neither enabled nor in view 1
  EXPECT_EQ(list[0].Description, "Front door");
  EXPECT_EQ(list[0].HostName, "127.0.0.1");
  EXPECT_EQ(list[0].Port, "8080");
  EXPECT_EQ(list[0].UserName, "admin");
  EXPECT_EQ(list[0].Password, "s3cret");
  EXPECT_EQ(list[0].ExtraInfo, "?res=1");
  EXPECT_EQ(list[0].Camera.Model, "Generic MJPEG");
  EXPECT_EQ(list[1].Description, "Yard's gate");
  EXPECT_EQ(list[1].Camera.PanURL, "/ptz?pan=%s");
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(list[static_cast<std::size_t>(i)].Protocol, "http") << i;
    EXPECT_EQ(list[static_cast<std::size_t>(i)].Camera.Protocol, "http") << i;
  }
  // The stored rows gained the empty protocol; the main window's list shows it as http.
  EXPECT_EQ(Column("SELECT Protocol FROM CA_VIEW"), (std::vector<std::string>{"", "", ""}));
  // The statement with no order and false lists all three stored views, "Garage" included,
  // although CA_VIEW holds empty protocols. Every row listed from it must still read "http".
  EXPECT_EQ(Column(ViewListStatement("", false)).size(), 3u);
  auto listed = Select(ViewListStatement("Description", false));
  for (listed->First(); !listed->Eof(); listed->Next())
    EXPECT_EQ(listed->FieldByName("Protocol"), "http");
  // The fixture's three models survive the start-up path. Ordering by Model makes the comparison
  // independent of storage order.
  EXPECT_EQ(Column("SELECT Model FROM CA_CAMERA ORDER BY Model"),
            (std::vector<std::string>{"< ? >", "Generic MJPEG", "Simulator PTZ"}));
}

TEST_F(FirstReleaseDatabaseTest, EveryViewIsNotRecordedAndKeepsItsRecordingsForever) {
  // The three new columns are folded into one text per row. "off|0|0" on all three rows shows that
  // the upgraded rows received these values.
  EXPECT_EQ(Column("SELECT RecordMode || '|' || KeepDays || '|' || KeepAspect FROM CA_VIEW"),
            (std::vector<std::string>{"off|0|0", "off|0|0", "off|0|0"}));
  TCameraViewList list;
  int count = 0;
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(list[static_cast<std::size_t>(i)].RecordMode, "off") << i;
    EXPECT_EQ(list[static_cast<std::size_t>(i)].KeepDays, "0") << i;
    // Their pictures stay as they were shown: stretched or 1:1, not fitted with bars.
    EXPECT_EQ(list[static_cast<std::size_t>(i)].KeepAspect, "0") << i;
  }
  // The recorder's tables are there, empty.
  EXPECT_EQ(Column("SELECT count(*) FROM CA_RECORDING"), std::vector<std::string>{"0"});
  EXPECT_EQ(Column("SELECT count(*) FROM CA_RECORDER_STATUS"), std::vector<std::string>{"0"});
}

// A new RTSP view, an edited first-release view and a new RTSP model are all written into the
// upgraded database. Then a second start must find the schema unchanged.
TEST_F(FirstReleaseDatabaseTest, TakesRtspViewsAndModelsAndAChangedOldView) {
  std::string error;
  TCameraViewRec view;
  view.ViewGUID = ADS_NewGUID();
  view.Description = "Drive";
  view.Enabled = view.DisplayInView1 = view.StretchImage = "1";
  view.DisplayInView2 = view.DisplayInView3 = view.DisplayInView4 = view.DisplayInView5 = "0";
  view.HostName = "127.0.0.1";
  view.Port = "8554";
  view.URLPath = "/cam";
  // Given in upper case, the protocol is stored as "rtsp" (see 112), so stored protocols are lower
  // case.
  view.Protocol = "RTSP";
  ASSERT_TRUE(Exec_CA_VIEW_Ins_URL(view, error)) << error;
  // An old view, changed as the editor does (it passes the protocol it shows).
  TCameraViewRec yard = view;
  // This key belongs to the fixture's "Yard's gate" row, so Mod_URL updates that row. An empty
  // protocol there is stored as "http", while untouched fixture rows keep "".
  yard.ViewGUID = "2B2C3D4E5F60718293A4B5C6D7E8F902";
  yard.Description = "Yard's gate";
  yard.Protocol = "";
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(yard, error)) << error;
  TCameraModelRec model;
  model.CameraGUID = ADS_NewGUID();
  model.Model = "Some RTSP Cam";
  model.Updated = "2024-01-01 00:00:00";
  model.URLPath = "/stream1";
  model.Protocol = "rtsp";
  ASSERT_TRUE(Exec_CA_CAMERA_Update(model, error)) << error;

  EXPECT_EQ(Column("SELECT Protocol || '|' || Description FROM CA_VIEW ORDER BY Description"),
            (std::vector<std::string>{"rtsp|Drive", "|Front door", "|Garage", "http|Yard's gate"}));
  EXPECT_EQ(Column("SELECT Protocol FROM CA_CAMERA WHERE Model = 'Some RTSP Cam'"),
            std::vector<std::string>{"rtsp"});
  TCameraViewList list;
  int count = 0;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  // Three rows: the new "Drive" plus the two first-release views shown in view 1. "Drive" sorts
  // first.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0].Description, "Drive");
  EXPECT_EQ(list[0].Protocol, "rtsp");
  EXPECT_EQ(list[2].Protocol, "http");
  // A second start finds every column and changes nothing.
  const auto before = Column("SELECT group_concat(sql, ';') FROM sqlite_master");
  ADSFinalize();
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  EXPECT_EQ(Column("SELECT group_concat(sql, ';') FROM sqlite_master"), before);
  // Four rows: the three from the fixture plus "Drive". The edited view was updated in place, not
  // inserted again.
  EXPECT_EQ(Column("SELECT count(*) FROM CA_VIEW"), std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace vistrelon
