/*
 * Tests the camera view and model tables through the data layer's functions: the TEST_P cases run
 * on both database engines and the TEST_F cases on the default one. Each fixture inherits
 * DataTest, whose SetUp gives a fresh home with an open database. CameraDbFixture adds builders
 * for view and model records and helpers that insert them or read rows back by SQL. The tests
 * cover which views a viewer lists, text storage, model updates by stamp, comparison without case,
 * indexes, first-start seeding, the upgrade of older tables, and the parsers for record mode, keep
 * days and stream URLs. EarlierDatabaseTest and PostgresUpgradeTest replace the normal start so
 * they can lay down older tables before the start that upgrades them.
 */
#include "data/camera/CameraDb.h"
#include "data/camera/CameraTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraModelFile.h"
#include "data/engine/PgConnection.h"
#include "data/registry/RecorderStatus.h"
#include "services/ErrorLog.h"
#include "services/IniFile.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// Adds builders that give view and model records fixed, recognisable values, plus helpers to
// insert them and read them back, so each test changes only the fields it checks.
class CameraDbFixture : public DataTest {
 protected:
  // Builds an enabled view shown in viewer 1 only, with a fresh key, a host, a port, a login and a
  // path. An empty cameraGUID links no model. Fields not set here keep TCameraViewRec's own
  // defaults; KeepAspect, for one, starts as "1", as a later test checks.
  TCameraViewRec View(const std::string& description, const std::string& cameraGUID = "") {
    TCameraViewRec v;
    v.ViewGUID = ADS_NewGUID();
    v.CameraGUID = cameraGUID;
    v.Description = description;
    v.Enabled = "1";
    v.HostName = "127.0.0.1";
    v.Port = "8080";
    v.UserName = "admin";
    v.Password = "pw";
    v.URLPath = "/video.mjpg";
    v.ExtraInfo = "?res=1";
    v.StretchImage = "1";
    v.DisplayInView1 = "1";
    v.DisplayInView2 = v.DisplayInView3 = v.DisplayInView4 = v.DisplayInView5 = "0";
    return v;
  }
  // ASSERT_TRUE in a void helper leaves only this helper on failure and the calling test goes on,
  // but the failure is still recorded.
  void Insert(const TCameraViewRec& v) {
    std::string error;
    ASSERT_TRUE(Exec_CA_VIEW_Ins_URL(v, error)) << error;
  }
  // Every model column first gets the first letter of its own column name, so a column that is not
  // written, or is written into the wrong place, shows a wrong letter. The key, maker key, name,
  // stamp and three URL columns are then set explicitly.
  TCameraModelRec Model(const std::string& name, const std::string& updated) {
    TCameraModelRec m;
    // kCameraModelColumns pairs each column name with a pointer to the record member that holds
    // it, and .* selects that member. For example, PanURL would get "P" here before the assignment
    // below replaces it.
    for (const auto& c : kCameraModelColumns) m.*c.field = std::string(c.name).substr(0, 1);
    m.CameraGUID = ADS_NewGUID();
    m.ManufGUID = "";
    m.Model = name;
    m.Updated = updated;
    m.URLPath = "/model/path";
    m.PanURL = "/ptz?pan=%s";
    m.PanLeft = "left";
    return m;
  }
  // Looks a model up by its exact stored name; RecordCount on the result tells whether any row
  // matched.
  std::unique_ptr<AdsQuery> ModelRow(const std::string& name) {
    return Select(ADS_FormatSQL("SELECT * FROM \"CA_CAMERA\" WHERE Model = %s", {name}));
  }
};
using CameraDbTest = OnBackend<CameraDbFixture>;
// Instantiates each TEST_P of CameraDbTest once per backend; OnPostgres() tells a case which
// backend it is running on.
RUN_ON_BOTH_BACKENDS(CameraDbTest);

// Four views are each shut out by one rule: disabled, hidden from viewer 1, no host, or an empty
// description. Of the 17 qualifying views, only 16 come back, in description order.
TEST_P(CameraDbTest, ViewQueryRules) {
  auto disabled = View("Disabled");
  disabled.Enabled = "0";
  auto hidden = View("Not in view 1");
  hidden.DisplayInView1 = "0";
  auto noHost = View("No host");
  noHost.HostName = "";
  for (const auto& v : {disabled, hidden, noHost, View("")}) Insert(v);
  // 17 qualifying views, inserted out of order.
  for (int i = 16; i >= 0; --i) {
    // Two zero-padded digits make text order equal numeric order, so "Cam 09" sorts before "Cam
    // 10".
    char name[16];
    std::snprintf(name, sizeof name, "Cam %02d", i);
    Insert(View(name));
  }
  TCameraViewList list;
  int count = -1;
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  // 17 views qualify but 16 are returned: the list holds at most 16, and Cam 16, last in order, is
  // left out.
  EXPECT_EQ(count, 16);
  for (int i = 0; i < 16; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Cam %02d", i);
    EXPECT_EQ(list[static_cast<std::size_t>(i)].Description, name);
  }
  // Fields the query does not copy stay empty.
  EXPECT_EQ(list[0].Enabled, "");
  EXPECT_EQ(list[0].DisplayInView2, "");
  EXPECT_EQ(list[0].UserDefined, "");
  // UserName and ExtraInfo are among the fields the query does copy.
  EXPECT_EQ(list[0].UserName, "admin");
  EXPECT_EQ(list[0].ExtraInfo, "?res=1");
  // Another viewer has none of them.
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(2, list, count, error)) << error;
  // With no match the count is 0, and list[0] reads empty, so the previous call's views are not
  // left in the list.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list[0].Description, "");
  // Viewer 6 makes the call fail; the record has display flags for viewers 1 to 5 only.
  EXPECT_FALSE(Exec_CA_VIEW_Sel_Views(6, list, count, error));
}

// A view whose CameraGUID names a stored model gets that model's columns in its Camera member,
// except URLPath, which stays the view's own. A view whose key matches no model is still listed,
// sorted after it by description.
TEST_P(CameraDbTest, EmbeddedModelTakesTheViewsGuidAndPath) {
  std::string error;
  const auto model = Model("PTZ Cam", "2004-05-17 13:45:00");
  ASSERT_TRUE(Exec_CA_CAMERA_Update(model, error)) << error;
  auto withModel = View("A with model", model.CameraGUID);
  // A 32-character key that no model row holds.
  auto orphan = View("B orphan", "0123456789ABCDEF0123456789ABCDEF");
  orphan.URLPath = "/own/path";
  Insert(withModel);
  Insert(orphan);
  TCameraViewList list;
  int count = 0;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 2);
  // Both views are listed, and "A with model" sorts before "B orphan".
  EXPECT_EQ(list[0].Camera.Model, "PTZ Cam");
  EXPECT_EQ(list[0].Camera.PanURL, "/ptz?pan=%s");
  EXPECT_EQ(list[0].Camera.Updated, "2004-05-17 13:45:00");
  EXPECT_EQ(list[0].Camera.URLPath, "/video.mjpg");  // the view's, not "/model/path"
  EXPECT_EQ(list[0].Camera.CameraGUID, model.CameraGUID);
  // Without a model: only the two shared columns are filled.
  TCameraModelRec expected;
  expected.CameraGUID = "0123456789ABCDEF0123456789ABCDEF";
  expected.URLPath = "/own/path";
  expected.Protocol = "http";
  // Compares column by column so that a mismatch names its column in the failure message.
  for (const auto& c : kCameraModelColumns)
    EXPECT_EQ(list[1].Camera.*c.field, expected.*c.field) << c.name;
}

// Quotes, printf directives and a control byte must be stored exactly as written, on insert, on
// modify and in the delete key, without changing any other row.
TEST_P(CameraDbTest, InsertModifyDeleteWithHostileTexts) {
  auto v = View("It's \"quoted\" %s %d \x01 end");
  std::string error;
  Insert(v);
  TCameraViewList list;
  int count = 0;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].Description, "It's \"quoted\" %s %d \x01 end");
  auto row = Select("SELECT * FROM \"CA_VIEW\"");
  // The record leaves UserDefined and UserModified at their defaults, yet the stored row holds "1"
  // in both.
  EXPECT_EQ(row->FieldByName("UserDefined"), "1");
  EXPECT_EQ(row->FieldByName("UserModified"), "1");

  // Texts that would end a quoted SQL value early; they must be stored verbatim in this row only.
  v.Description = "x' WHERE 1=1; --";
  v.Password = "new'pw";
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(v, error)) << error;
  Insert(View("Other"));
  row = Select(ADS_FormatSQL("SELECT * FROM \"CA_VIEW\" WHERE ViewGUID = %s", {v.ViewGUID}));
  EXPECT_EQ(row->FieldByName("Description"), "x' WHERE 1=1; --");
  EXPECT_EQ(row->FieldByName("Password"), "new'pw");
  EXPECT_EQ(
      Select("SELECT count(*) AS n FROM \"CA_VIEW\" WHERE Description = 'Other'")->FieldByName("n"),
      "1");
  // An unknown key changes nothing and still succeeds.
  auto ghost = View("Ghost");
  EXPECT_TRUE(Exec_CA_VIEW_Mod_URL(ghost, error)) << error;
  // A key that would match every row if it were spliced into a WHERE clause; the count staying at
  // 2 shows nothing was deleted.
  EXPECT_TRUE(Exec_CA_VIEW_Del_URL("' OR ''='", error)) << error;
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "2");
  ASSERT_TRUE(Exec_CA_VIEW_Del_URL(v.ViewGUID, error)) << error;
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "1");
  // Keys are unique, widths are kept.
  auto other = View("Dup");
  Insert(other);
  // Inserting the same record again fails on the unique key. The error starts with this function's
  // name, then ADS_ExecQuery's, then the engine's own text, which differs between PostgreSQL and
  // SQLite.
  EXPECT_FALSE(Exec_CA_VIEW_Ins_URL(other, error));
  EXPECT_EQ(
      error.rfind(std::string("Exec_CA_VIEW_Ins_URL exception: ADS_ExecQuery exception: ") +
                      (OnPostgres() ? "duplicate key value violates unique constraint" : "UNIQUE"),
                  0),
      0u)
      << error;
  // The description holds 50 characters: 51 ASCII characters are refused here, while 50 two-byte
  // characters (100 bytes) are accepted below.
  EXPECT_FALSE(Exec_CA_VIEW_Ins_URL(View(std::string(51, 'd')), error));
  // Widths count characters, not bytes.
  std::string accented;
  // Each pair of bytes is one two-byte UTF-8 character, so the text is 100 bytes but 50 characters
  // long.
  for (int i = 0; i < 50; ++i) accented += "\xC3\xA9";
  EXPECT_TRUE(Exec_CA_VIEW_Ins_URL(View(accented), error)) << error;
}

// Each text goes into three columns and must come back byte for byte, both through the typed view
// list and through a raw SELECT.
TEST_P(CameraDbTest, EveryTextRoundTrips) {
  // "a\x01" and "b" are written as two literals so the hex escape ends after 01; as one literal,
  // \x01b would be read as a single escape. The length argument of 3 keeps the embedded NULs,
  // which the char-pointer constructor would stop at.
  const std::string texts[] = {std::string("a\x01"
                                           "b"),
                               std::string("p\0w", 3),
                               std::string("\x01\0\x01", 3),
                               "tab\there\r\n",
                               "'\x01'",
                               "\x7f\x1b[2J"};
  for (const auto& text : texts) {
    auto v = View(text);
    v.Password = text;
    v.UserName = text;
    // SQLite keeps NUL bytes, so on that engine these texts take the normal path below.
    if (OnPostgres() && text.find('\0') != std::string::npos) {
      // PostgreSQL's texts cannot hold a NUL: refused whole, nothing stored.
      std::string error;
      EXPECT_FALSE(Exec_CA_VIEW_Ins_URL(v, error));
      EXPECT_NE(error.find("null character not permitted"), std::string::npos) << error;
      EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "0");
      continue;
    }
    Insert(v);
    TCameraViewList list;
    int count = 0;
    std::string error;
    ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].Description, text);
    EXPECT_EQ(list[0].Password, text);
    EXPECT_EQ(list[0].UserName, text);
    auto row = Select("SELECT * FROM \"CA_VIEW\"");
    EXPECT_EQ(row->FieldByName("Password"), text);
    // Deleting the view brings the table back to empty, so the next text's count of 1 holds.
    ASSERT_TRUE(Exec_CA_VIEW_Del_URL(v.ViewGUID, error)) << error;
  }
}

// Adding a view and changing it write every column of the table: a column added to the list
// without its value (or a value out of its place) shows here by name.
TEST_P(CameraDbTest, AddingAndChangingAViewWriteEveryColumn) {
  // Gives every view column its tag plus its column name, cut to the column's width, so each
  // stored value names its own column; tags "a" and "b" give different values for the insert and
  // the change.
  const auto filled = [&](const std::string& tag, const std::string& key) {
    TCameraViewRec v;
    for (const auto& c : kCameraViewColumns) v.*c.field = CutToWidth(tag + c.name, c.width);
    v.ViewGUID = key;
    // Columns kept in a normal form get values already in it.
    v.UserDefined = v.UserModified = "1";
    // These columns are rewritten on store: a record mode, for one, is lowered, and an unknown
    // mode becomes "off", as later tests show. A tagged text would therefore not read back as
    // written, yet the values still differ between the two tags.
    v.Protocol = tag == "a" ? "rtsp" : "http";
    v.RecordMode = tag == "a" ? "motion" : "continuous";
    v.KeepDays = tag == "a" ? "7" : "30";
    v.KeepAspect = tag == "a" ? "1" : "0";
    v.MotionSensitivity = tag == "a" ? "3" : "8";
    v.MotionMinArea = tag == "a" ? "2.5" : "4";
    v.MotionZones = "";
    v.PreRecordSeconds = tag == "a" ? "4" : "9";
    v.PostRecordSeconds = tag == "a" ? "12" : "20";
    return v;
  };
  // Reads the one row for this key and compares every column in kCameraViewColumns, naming the
  // column on any mismatch.
  const auto expectStored = [&](const TCameraViewRec& v) {
    auto row = Select(ADS_FormatSQL("SELECT * FROM \"CA_VIEW\" WHERE ViewGUID = %s", {v.ViewGUID}));
    ASSERT_EQ(row->RecordCount(), 1);
    for (const auto& c : kCameraViewColumns)
      EXPECT_EQ(row->FieldByName(c.name), v.*c.field) << c.name;
  };
  const std::string key = ADS_NewGUID();
  std::string error;
  const TCameraViewRec added = filled("a", key);
  ASSERT_TRUE(Exec_CA_VIEW_Ins_URL(added, error)) << error;
  expectStored(added);
  // Same key, every other value different, so the modify must rewrite all columns.
  const TCameraViewRec changed = filled("b", key);
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(changed, error)) << error;
  expectStored(changed);
}

// Exec_CA_CAMERA_Update matches a model by its name and writes it only when the record's Updated
// stamp is newer than the stored one; the stored key never changes.
TEST_P(CameraDbTest, ModelUpdateByStamp) {
  std::string error;
  auto m = Model("Cam X", "2004-05-17 13:45:00");
  ASSERT_TRUE(Exec_CA_CAMERA_Update(m, error)) << error;
  auto row = ModelRow("Cam X");
  ASSERT_EQ(row->RecordCount(), 1);
  const std::string key = row->FieldByName("CameraGUID");
  EXPECT_EQ(key, m.CameraGUID);

  // Equal and older stamps write nothing.
  for (const char* stamp : {"2004-05-17 13:45:00", "2004-05-17 13:44:59", "2004-05-17"}) {
    auto same = Model("Cam X", stamp);
    same.PanURL = "/changed";
    ASSERT_TRUE(Exec_CA_CAMERA_Update(same, error)) << error;
    EXPECT_EQ(ModelRow("Cam X")->FieldByName("PanURL"), "/ptz?pan=%s") << stamp;
  }
  // A newer stamp rewrites every column but the key.
  auto newer = Model("Cam X", "2004-05-17 13:45:01");
  // Appends a quote to every value so that each column's write must carry a quote; the key, name
  // and stamp are then set back.
  for (const auto& c : kCameraModelColumns) newer.*c.field = std::string(c.name) + "'2";
  // A different key in the record, yet the row keeps its first key, as checked below.
  newer.CameraGUID = ADS_NewGUID();
  newer.Model = "Cam X";
  newer.Updated = "2004-05-17 13:45:01";
  // CutToWidth fits each value to its column, so the stored value can be compared exactly.
  for (auto& c : kCameraModelColumns) newer.*c.field = CutToWidth(newer.*c.field, c.width);
  ASSERT_TRUE(Exec_CA_CAMERA_Update(newer, error)) << error;
  row = ModelRow("Cam X");
  ASSERT_EQ(row->RecordCount(), 1);
  for (const auto& c : kCameraModelColumns) {
    // Every column equals the newer record's value except CameraGUID, which keeps the key from the
    // first insert.
    const std::string expected = std::string(c.name) == "CameraGUID" ? key : newer.*c.field;
    EXPECT_EQ(row->FieldByName(c.name), expected) << c.name;
  }
  // Still one row, so the update rewrote the model in place rather than adding a second one.
  EXPECT_EQ(
      Select("SELECT count(*) AS n FROM \"CA_CAMERA\" WHERE Model LIKE 'Cam X%'")->FieldByName("n"),
      "1");
}

// Views list in description order without regard to case, through all three listing calls. Model
// names also match without case, in updates, in lookups and in the unique index.
TEST_P(CameraDbTest, ListsSortAndModelsMatchWithoutRegardToCase) {
  for (const char* name : {"Yard", "zebra gate", "Apple door", "back lot"}) Insert(View(name));
  const std::vector<std::string> sorted = {"Apple door", "back lot", "Yard", "zebra gate"};
  TCameraViewList list;
  int count = 0;
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].Description, sorted[i]);
  // Takes the query by value and collects the Description of every row from First to Eof.
  const auto names = [](std::unique_ptr<AdsQuery> q) {
    std::vector<std::string> out;
    for (q->First(); !q->Eof(); q->Next()) out.push_back(q->FieldByName("Description"));
    return out;
  };
  // An empty column name gives ascending description order; true sorts in descending order.
  EXPECT_EQ(names(Select(ViewListStatement("", false))), sorted);
  EXPECT_EQ(names(Select(ViewListStatement("description", true))),
            std::vector<std::string>(sorted.rbegin(), sorted.rend()));
  std::unique_ptr<AdsQuery> views;
  ASSERT_TRUE(SelectViews("Description", false, views, error)) << error;
  EXPECT_EQ(names(std::move(views)), sorted);

  // A model is one model however its name is written.
  auto first = Model("Cam A", "2004-05-17 13:45:00");
  ASSERT_TRUE(Exec_CA_CAMERA_Update(first, error)) << error;
  // Differs from "Cam A" only in case and has a newer stamp, so it rewrites that model rather than
  // adding one: the key stays first's and PanURL takes the new value.
  auto other = Model("cam a", "2004-05-17 13:45:01");
  other.PanURL = "/other?%s";
  ASSERT_TRUE(Exec_CA_CAMERA_Update(other, error)) << error;
  auto models = Select("SELECT * FROM \"CA_CAMERA\" WHERE Model LIKE 'cam a'");
  ASSERT_EQ(models->RecordCount(), 1);
  EXPECT_EQ(models->FieldByName("CameraGUID"), first.CameraGUID);
  EXPECT_EQ(models->FieldByName("PanURL"), "/other?%s");
  std::string key;
  // The lookup ignores case as well; an unknown name succeeds and returns an empty key.
  ASSERT_TRUE(FindCameraModelKey("CAM A", key, error)) << error;
  EXPECT_EQ(key, first.CameraGUID);
  ASSERT_TRUE(FindCameraModelKey("No such model", key, error)) << error;
  EXPECT_EQ(key, "");
  ASSERT_TRUE(DoUpdateDatabaseIndex(error)) << error;
  // The unique model index knows it too.
  std::int64_t rows = 0;
  // The insert fails although its key is new, because "CAM A" collides with "Cam A" under the
  // Model index.
  EXPECT_FALSE(ADS_ExecQuery(kSharedConnectionName,
                             "INSERT INTO \"CA_CAMERA\" (CameraGUID, Model) VALUES ('K', 'CAM A')",
                             {}, rows, error));
  // The password is the one text compared with case.
  auto pw = Select("SELECT count(*) AS n FROM \"CA_VIEW\" WHERE Password = 'PW'");
  EXPECT_EQ(pw->FieldByName("n"), "0");
}

// DoUpdateDatabaseIndex can be run more than once without duplicating indexes. Once CA_VIEW is
// dropped, updating the indexes, listing views and deleting a view each fail with an error
// chaining the function names.
TEST_P(CameraDbTest, IndexTagsAndMissingTables) {
  std::string error;
  ASSERT_TRUE(DoUpdateDatabaseIndex(error)) << error;
  ASSERT_TRUE(DoUpdateDatabaseIndex(error)) << error;  // again: replaced, not duplicated
  // The filters drop indexes the engine made itself: PostgreSQL's names end in "pkey" or "key",
  // and SQLite's begin with "sqlite_autoindex".
  auto q = Select(OnPostgres() ? "SELECT indexname AS name FROM pg_indexes WHERE schemaname = "
                                 "current_schema() AND indexname NOT LIKE '%pkey' AND indexname "
                                 "NOT LIKE '%key' ORDER BY indexname COLLATE \"C\""
                               : "SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                                 "NOT LIKE 'sqlite_autoindex%' ORDER BY name");
  std::vector<std::string> tags;
  // PostgreSQL folds the unquoted names of the recorder's indexes.
  for (q->First(); !q->Eof(); q->Next()) tags.push_back(AsciiUpper(q->FieldByName("name")));
  std::sort(tags.begin(), tags.end());
  // The four tags of the camera tables, beside those of the recorders' and the web users'
  // tables (each engine names the indexes of its keys and unique columns itself).
  EXPECT_EQ(tags, (std::vector<std::string>{
                      "CA_RECORDER_NAME", "IDX_CAMERA_GUID", "IDX_DESCRIPTION", "IDX_MODEL",
                      "IDX_MOTION_EVENT_START", "IDX_MOTION_EVENT_VIEW_START", "IDX_RECORDING_FILE",
                      "IDX_RECORDING_START", "IDX_RECORDING_VIEW_START", "IDX_USER_TOKEN",
                      "IDX_WEB_SESSION_USER", "PK_CA_VIEW"}));
  Exec("DROP TABLE \"CA_VIEW\"");
  const std::string missing =
      OnPostgres() ? "relation \"CA_VIEW\" does not exist" : "no such table: CA_VIEW";
  // The index update's message is the same on both engines, while the select and delete messages
  // below end with the engine's own text.
  EXPECT_FALSE(DoUpdateDatabaseIndex(error));
  EXPECT_EQ(error,
            "DoUpdateDatabaseIndex exception: ADS_CreateIndex exception: no such table: CA_VIEW");
  TCameraViewList list;
  int count = 0;
  EXPECT_FALSE(Exec_CA_VIEW_Sel_Views(1, list, count, error));
  EXPECT_EQ(error, "Exec_CA_VIEW_Sel_Views exception: ADS_SelectQuery exception: " + missing);
  EXPECT_FALSE(Exec_CA_VIEW_Del_URL("x", error));
  EXPECT_EQ(error, "Exec_CA_VIEW_Del_URL exception: ADS_ExecQuery exception: " + missing);
}

// Copies the shipped camera model file into the home before starting, so the first start seeds the
// model table from it.
class FirstStartFixture : public DataTest {
 protected:
  void SetUp() override { Start(true); }
};
using FirstStartTest = OnBackend<FirstStartFixture>;
RUN_ON_BOTH_BACKENDS(FirstStartTest);

// The model table holds every model of the shipped file plus one placeholder named "< ? >" with a
// 32-character key, and no views are created.
TEST_P(FirstStartTest, TablesAreCreatedAndSeededOnce) {
  std::ifstream in(std::string(buildpaths::SourceDir()) + "/data/CameraModel.txt",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto shipped = ReadCameraModelText(text.str());
  ASSERT_GE(shipped.size(), 5u);
  // The shipped models plus the placeholder: a file of 5 models would give "6".
  const std::string total = std::to_string(shipped.size() + 1);
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_CAMERA\"")->FieldByName("n"), total);
  auto placeholder = Select("SELECT * FROM \"CA_CAMERA\" WHERE Model = '< ? >'");
  ASSERT_EQ(placeholder->RecordCount(), 1);
  EXPECT_EQ(placeholder->FieldByName("CameraGUID").size(), 32u);
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "0");
  // Column widths are part of the tables.
  std::int64_t rows = 0;
  std::string error;
  // "10" is wider than SupportsPTZ allows, so the table refuses the update.
  EXPECT_FALSE(ADS_ExecQuery(kSharedConnectionName, "UPDATE \"CA_CAMERA\" SET SupportsPTZ = '10'",
                             {}, rows, error));
  // A second start changes nothing.
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error, DatabaseUrl())) << error;
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_CAMERA\"")->FieldByName("n"), total);
}

TEST_F(DataTest, AShippedModelFileAboveTheLimitLeavesThePlaceholderAlone) {
  // Closes the database and removes its folder so that the next start is a first start again.
  ADSFinalize();
  std::filesystem::remove_all(DataFolder());
  {
    std::ofstream out(home_.Path() + "CameraModel.txt", std::ios::binary);
    out << "[Big Cam]\nURLPath=/b\nUpdated=2004-04-30 12:00:00\n";
    // The padding alone is kMaxSettingsFileBytes, so with the header the file is over the limit
    // and none of it is read, not even the valid entry.
    out << std::string(kMaxSettingsFileBytes, ';');
  }
  std::string error;
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  auto models = Select("SELECT Model FROM \"CA_CAMERA\"");
  ASSERT_EQ(models->RecordCount(), 1);
  EXPECT_EQ(models->FieldByName("Model"), "< ? >");
  const std::string logged = testsupport::ReadFile(GetErrorLogName());
  EXPECT_NE(logged.find("The shipped camera models were not read: the file "), std::string::npos)
      << logged;
}

// A database file as the release before this one made it: columns that compare with case.
class EarlierDatabaseTest : public DataTest {
 protected:
  // Starts normally to set up the environment, then replaces the database with first-release
  // tables, indexes, five models and four views, and closes it, so that each test's own start
  // meets the old tables.
  void SetUp() override {
    Start(false);
    ADSFinalize();
    std::filesystem::remove_all(DataFolder());
    std::string error;
    ASSERT_TRUE(ADSInitializeAt(DataFolder(), error)) << error;
    Exec(OldTable("CA_VIEW", kCameraViewColumns, kFirstReleaseViewColumns));
    Exec(OldTable("CA_CAMERA", kCameraModelColumns, kFirstReleaseModelColumns));
    // "Cam A"/"cam a" differ only in case, with NEWKEY newer. "Tie"/"TIE" differ only in case with
    // equal stamps. The upgrade must merge each pair into one model.
    for (const char* sql : {
             "CREATE UNIQUE INDEX PK_CA_VIEW ON CA_VIEW (ViewGUID)",
             "CREATE INDEX IDX_DESCRIPTION ON CA_VIEW (Description)",
             "CREATE UNIQUE INDEX IDX_CAMERA_GUID ON CA_CAMERA (CameraGUID)",
             "CREATE UNIQUE INDEX IDX_MODEL ON CA_CAMERA (Model)",
             "INSERT INTO CA_CAMERA (CameraGUID, Updated, Model, URLPath, PanURL) VALUES "
             "('OLDKEY', '2004-01-01 00:00:00', 'Cam A', '/a', '/old?%s'), "
             "('NEWKEY', '2005-01-01 00:00:00', 'cam a', '/a', '/new?%s'), "
             "('TIEKEY1', '2005-01-01 00:00:00', 'Tie', '/t', ''), "
             "('TIEKEY2', '2005-01-01 00:00:00', 'TIE', '/t', ''), "
             "('OTHERKEY', '2004-01-01 00:00:00', 'Other', '/o', '')",
         })
      Exec(sql);
    int n = 0;
    for (const auto& [name, model] :
         std::vector<std::pair<std::string, std::string>>{{"Yard", "OLDKEY"},
                                                          {"zebra gate", "NEWKEY"},
                                                          {"Apple door", "TIEKEY2"},
                                                          {"back lot", "OTHERKEY"}}) {
      // Keys VIEW1 to VIEW4 in list order: Yard links OLDKEY, zebra gate NEWKEY, Apple door
      // TIEKEY2 and back lot OTHERKEY.
      const std::string key = "VIEW" + std::to_string(++n);
      // Eighteen values, one for each first-release column in order; the passwords differ by
      // number.
      Exec("INSERT INTO CA_VIEW VALUES ('" + key + "', '" + model + "', '" + name +
           "', '1', 'host-" + name + "', '80', 'Admin', 'Pw" + std::to_string(n) +
           "', '/video.mjpg', '?a=B', '1', '1', '0', '0', '0', '0', '1', '1')");
    }
    ADSFinalize();
  }
  // Builds CREATE TABLE from the first count entries of cols, each a VARCHAR of its width, not
  // null, empty by default and length-checked, with no collation. A column X of width 5, for
  // example, gives "X VARCHAR(5) NOT NULL DEFAULT '' CHECK (length(X) <= 5)".
  template <typename Rec, std::size_t N>
  static std::string OldTable(const std::string& table, const std::array<TableColumn<Rec>, N>& cols,
                              std::size_t count) {
    std::string sql = "CREATE TABLE \"" + table + "\" (";
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = cols[i].name, width = std::to_string(cols[i].width);
      sql += (i ? ", " : "") + name + " VARCHAR(" + width + ") NOT NULL DEFAULT '' CHECK (length(" +
             name + ") <= " + width + ")";
    }
    return sql + ")";
  }
  // Joins each row's fields with "|" in column order, so a table compares as a list of strings,
  // with an empty field showing as two bars side by side.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    auto q = Select(sql);
    for (q->First(); !q->Eof(); q->Next()) {
      std::string row;
      for (const auto& field : q->FieldNames())
        row += (row.empty() ? "" : "|") + q->FieldByName(field);
      rows.push_back(row);
    }
    return rows;
  }
  static std::string Log() { return testsupport::ReadFile(GetErrorLogName()); }
};

TEST_F(EarlierDatabaseTest, OpensWithItsRowsAndThenComparesWithoutCase) {
  // "sql IS NOT NULL" leaves out the indexes SQLite makes for itself, which have no SQL text.
  const auto indexes = [&] {
    return Rows(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
        "ORDER BY name");
  };
  std::string error;
  // This start finds the old tables and rebuilds them. VIEW1, for example, linked OLDKEY ("Cam A",
  // 2004) and now links NEWKEY ("cam a", 2005), while VIEW3 linked TIEKEY2 and now links TIEKEY1,
  // the first of the tied pair.
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  // Every row and column is kept (and the protocol added, empty, the recording mode "off", the
  // days kept 0, the picture's shape not kept, no ONVIF address, endpoint or second stream, and
  // the motion defaults: sensitivity 5, 1 per cent, no cell ignored, 5 s before and 10 s after,
  // and no recorder of its own);
  // the views follow the newest of the models that differ only in case (the first of them on a
  // tie).
  EXPECT_EQ(
      Rows("SELECT * FROM CA_VIEW ORDER BY ViewGUID"),
      (std::vector<std::string>{
          "VIEW1|NEWKEY|Yard|1|host-Yard|80|Admin|Pw1|/video.mjpg|?a=B|1|1|0|0|0|0|1|1||off|0|0|||"
          "|5|1||5|10|",
          "VIEW2|NEWKEY|zebra gate|1|host-zebra gate|80|Admin|Pw2|/video.mjpg|?a=B|1|1|0|0|0|"
          "0|1|1||off|0|0||||5|1||5|10|",
          "VIEW3|TIEKEY1|Apple door|1|host-Apple door|80|Admin|Pw3|/video.mjpg|?a=B|1|1|0|0|"
          "0|0|1|1||off|0|0||||5|1||5|10|",
          "VIEW4|OTHERKEY|back lot|1|host-back lot|80|Admin|Pw4|/video.mjpg|?a=B|1|1|0|0|0|0|"
          "1|1||off|0|0||||5|1||5|10|",
      }));
  // Three of the five models remain, since OLDKEY and TIEKEY2 were merged away.
  EXPECT_EQ(Rows("SELECT CameraGUID, Model, PanURL FROM CA_CAMERA ORDER BY CameraGUID"),
            (std::vector<std::string>{"NEWKEY|cam a|/new?%s", "OTHERKEY|Other|", "TIEKEY1|Tie|"}));
  EXPECT_NE(Log().find("The camera models \"cam a\" and \"Cam A\" differ only in case; \"cam a\" "
                       "is kept"),
            std::string::npos);
  // The list sorts without case, and the indexes are there again at once.
  EXPECT_EQ(Rows("SELECT Description FROM CA_VIEW ORDER BY Description"),
            (std::vector<std::string>{"Apple door", "back lot", "Yard", "zebra gate"}));
  EXPECT_EQ(indexes(), (std::vector<std::string>{
                           "CA_RECORDER_NAME", "IDX_CAMERA_GUID", "IDX_DESCRIPTION", "IDX_MODEL",
                           "IDX_MOTION_EVENT_START", "IDX_MOTION_EVENT_VIEW_START",
                           "IDX_RECORDING_FILE", "IDX_RECORDING_START", "IDX_RECORDING_VIEW_START",
                           "IDX_USER_TOKEN", "IDX_WEB_SESSION_USER", "PK_CA_VIEW"}));
  // "OTHER" matches "Other" without case, and its 2003 stamp is older, so nothing is written and
  // the count stays 3 instead of becoming 4.
  TCameraModelRec model;
  for (const auto& c : kCameraModelColumns) model.*c.field = "";
  model.CameraGUID = ADS_NewGUID();
  model.Model = "OTHER";
  model.Updated = "2003-01-01 00:00:00";
  ASSERT_TRUE(Exec_CA_CAMERA_Update(model, error)) << error;
  EXPECT_EQ(Rows("SELECT count(*) FROM CA_CAMERA"), std::vector<std::string>{"3"});
  // A second start changes nothing.
  const auto views = Rows("SELECT * FROM CA_VIEW ORDER BY ViewGUID");
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  EXPECT_EQ(Rows("SELECT * FROM CA_VIEW ORDER BY ViewGUID"), views);
}

// When the rebuild cannot run, the start still succeeds, logs why, and keeps the old rows and
// their case-sensitive order; once the blocking table is gone, the next start rebuilds.
TEST_F(EarlierDatabaseTest, ARebuildThatFailsLeavesTheTablesAsTheyWere) {
  std::string error;
  ASSERT_TRUE(ADSInitializeAt(DataFolder(), error)) << error;
  // A table in the way of the rebuild.
  Exec("CREATE TABLE CA_CAMERA_BEFORE_NOCASE (x)");
  ADSFinalize();
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  EXPECT_NE(Log().find("CreateCameraTables exception: the tables were not rebuilt to compare "
                       "without case: "),
            std::string::npos)
      << Log();
  // All five models and all four views remain, so no merge took place.
  EXPECT_EQ(Rows("SELECT count(*) FROM CA_CAMERA"), std::vector<std::string>{"5"});
  EXPECT_EQ(Rows("SELECT count(*) FROM CA_VIEW"), std::vector<std::string>{"4"});
  // Compared with case, capitals sort first, so "Yard" comes before "back lot".
  EXPECT_EQ(Rows("SELECT Description FROM CA_VIEW ORDER BY Description"),
            (std::vector<std::string>{"Apple door", "Yard", "back lot", "zebra gate"}));
  // Out of the way, the next start rebuilds.
  Exec("DROP TABLE CA_CAMERA_BEFORE_NOCASE");
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  EXPECT_EQ(Rows("SELECT Description FROM CA_VIEW ORDER BY Description"),
            (std::vector<std::string>{"Apple door", "back lot", "Yard", "zebra gate"}));
}

// Record modes off, continuous and motion are accepted in any case with surrounding spaces and
// come back in lower case; NormalizedRecordMode turns anything refused into "off". Keep days of 0
// to 99999 in plain digits are accepted, with spaces trimmed and leading zeros dropped; KeepDaysOf
// gives 0 for anything refused.
TEST_P(CameraDbTest, RecordModeAndKeepDaysParse) {
  struct Case {
    const char* text;
    bool ok;
    const char* mode;
  } modes[] = {{"off", true, "off"},
               {" Continuous ", true, "continuous"},
               {"CONTINUOUS", true, "continuous"},
               {"", false, ""},
               {" Motion", true, "motion"},
               {"motion detection", false, ""},
               {"continuous2", false, ""}};
  for (const auto& c : modes) {
    std::string mode;
    EXPECT_EQ(ParseRecordMode(c.text, mode), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.text;
    }
    EXPECT_EQ(NormalizedRecordMode(c.text), c.ok ? c.mode : "off") << c.text;
  }
  struct DaysCase {
    const char* text;
    bool ok;
    const char* days;
  } days[] = {{"0", true, "0"},         {" 30 ", true, "30"},  {"007", true, "7"},
              {"99999", true, "99999"}, {"", false, ""},       {"-1", false, ""},
              {"1e3", false, ""},       {"100000", false, ""}, {"3 0", false, ""},
              {"+5", false, ""}};
  for (const auto& c : days) {
    std::string value;
    EXPECT_EQ(ParseKeepDays(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.days) << c.text;
    }
    // The conditional evaluates only the chosen branch, so std::stoi never sees the empty text of
    // a refused case.
    EXPECT_EQ(KeepDaysOf(c.text), c.ok ? std::stoi(c.days) : 0) << c.text;
  }
}

// A new view keeps its picture's shape; the choice is stored with the view, alone or with the
// rest of it, and any text but "1" is off.
TEST_P(CameraDbTest, KeepAspectIsOnForANewViewAndStoredWithTheStretchChoice) {
  auto gate = View("Gate");
  EXPECT_EQ(gate.KeepAspect, "1");
  Insert(gate);
  auto door = View("Door");
  door.KeepAspect = "yes";
  Insert(door);
  // Each view shows as its description, then StretchImage and KeepAspect, so "Door:10" means
  // stretch on and aspect off.
  const auto stored = [&] {
    TCameraViewList list;
    int count = 0;
    std::string error;
    EXPECT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
    std::vector<std::string> fits;
    for (int i = 0; i < count; ++i) {
      const auto& v = list[static_cast<std::size_t>(i)];
      fits.push_back(v.Description + ":" + v.StretchImage + v.KeepAspect);
    }
    return fits;
  };
  // Door's "yes" is stored as "0".
  EXPECT_EQ(stored(), (std::vector<std::string>{"Door:10", "Gate:11"}));

  std::string error;
  // StoreViewPictureFit writes only the stretch and aspect values of the view with this key, so
  // Gate becomes 00 and Door 11.
  ASSERT_TRUE(StoreViewPictureFit(gate.ViewGUID, "0", "0", error)) << error;
  ASSERT_TRUE(StoreViewPictureFit(door.ViewGUID, "1", "1", error)) << error;
  EXPECT_EQ(stored(), (std::vector<std::string>{"Door:11", "Gate:00"}));
  gate.KeepAspect = "1";
  // The modify writes KeepAspect with the rest of the record; StretchImage is still "1" from
  // View(), so Gate reads 11.
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(gate, error)) << error;
  EXPECT_EQ(stored(), (std::vector<std::string>{"Door:11", "Gate:11"}));
  // A key that names no view changes nothing and is no failure.
  EXPECT_TRUE(StoreViewPictureFit("NOSUCHVIEW", "1", "1", error)) << error;
  // Still two views, so the unknown key added no row.
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "2");
}

// The ONVIF address, ONVIF endpoint and second stream are stored on insert, listed, and rewritten
// by modify, including clearing the second stream to empty.
TEST_P(CameraDbTest, OnvifColumnsAndSecondStreamAreStoredAndListed) {
  auto gate = View("Gate");
  gate.OnvifAddress = "http://10.0.0.5/onvif/device_service";
  gate.OnvifEndpoint = "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001";
  gate.SecondStream = "rtsp://10.0.0.5:554/sub";
  Insert(gate);
  Insert(View("Door"));
  const auto listed = [] {
    TCameraViewList list;
    int count = 0;
    std::string error;
    EXPECT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i) {
      const auto& v = list[static_cast<std::size_t>(i)];
      rows.push_back(v.Description + "|" + v.OnvifAddress + "|" + v.OnvifEndpoint + "|" +
                     v.SecondStream);
    }
    return rows;
  };
  EXPECT_EQ(listed(),
            (std::vector<std::string>{"Door|||",
                                      "Gate|http://10.0.0.5/onvif/device_service|urn:uuid:6b1e6a2c-"
                                      "3a59-4f2a-9d8e-000000000001|rtsp://10.0.0.5:554/sub"}));
  gate.SecondStream.clear();
  gate.OnvifAddress = "http://10.0.0.9/onvif/device_service";
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(gate, error)) << error;
  std::vector<TCameraViewRec> all;
  ASSERT_TRUE(SelectAllCameraViews(all, error)) << error;
  ASSERT_EQ(all.size(), 2u);
  // Gate comes second, after Door, in SelectAllCameraViews' result.
  EXPECT_EQ(all[1].OnvifAddress, "http://10.0.0.9/onvif/device_service");
  EXPECT_EQ(all[1].OnvifEndpoint, "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001");
  EXPECT_EQ(all[1].SecondStream, "");
}

// ParseSecondStream trims its input and accepts an empty text or an rtsp or http URL, with the
// scheme in any case, that has a host and a valid port and no login part. On failure, reason names
// the rule that was broken.
TEST(SecondStreamText, IsALoginlessRtspOrHttpUrl) {
  struct Case {
    const char* text;
    bool ok;
    const char* url;  // or a part of the reason
  } cases[] = {
      {"", true, ""},
      {"  rtsp://10.0.0.5:8554/sub?x=1  ", true, "rtsp://10.0.0.5:8554/sub?x=1"},
      {"HTTP://cam.local/sub.mjpg", true, "HTTP://cam.local/sub.mjpg"},
      {"rtsp://op:pw@10.0.0.5/sub", false, "holds a user name or password"},
      {"rtsp://op@10.0.0.5/sub", false, "holds a user name or password"},
      {"ftp://10.0.0.5/sub", false, "is not an rtsp or http URL"},
      {"10.0.0.5/sub", false, "is not an rtsp or http URL"},
      {"rtsp:///sub", false, "is not a URL with a host"},
      {"rtsp://10.0.0.5:70000/sub", false, "is not a URL with a host"},
  };
  for (const auto& c : cases) {
    // url starts as "old" so each accepted case shows it is overwritten, even with an empty
    // result.
    std::string url = "old", reason;
    EXPECT_EQ(ParseSecondStream(c.text, url, reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(url, c.url) << c.text;
    } else {
      EXPECT_NE(reason.find(c.url), std::string::npos) << c.text << ": " << reason;
    }
  }
  std::string url, reason;
  // A URL of 269 characters, over the 255 allowed.
  EXPECT_FALSE(ParseSecondStream("rtsp://h/" + std::string(260, 'x'), url, reason));
  EXPECT_NE(reason.find("longer than 255"), std::string::npos) << reason;
  // An ONVIF address accepts https but not rtsp.
  EXPECT_TRUE(ParseOnvifAddress("https://cam/onvif/device_service", url, reason));
  EXPECT_FALSE(ParseOnvifAddress("rtsp://cam/onvif", url, reason));
}

// Insert lowers the record mode and trims the recorder name, and a view with no mode reads back as
// "off" with 0 days. The statement for the main window's list adds a Recording column.
TEST_P(CameraDbTest, RecordModeAndKeepDaysAreStoredAndListed) {
  auto gate = View("Gate");
  gate.RecordMode = "Continuous";
  gate.KeepDays = "30";
  gate.Recorder = " north ";  // the one recorder allowed to record it
  Insert(gate);
  auto door = View("Door");  // as a view made before recording existed
  Insert(door);
  TCameraViewList list;
  int count = 0;
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 2);
  // Door sorts first; both views come back from the one list call.
  EXPECT_EQ(list[0].Description, "Door");
  EXPECT_EQ(list[0].RecordMode, "off");
  EXPECT_EQ(list[0].KeepDays, "0");
  EXPECT_EQ(list[1].RecordMode, "continuous");
  EXPECT_EQ(list[1].KeepDays, "30");
  EXPECT_EQ(list[1].Recorder, "north");
  EXPECT_EQ(list[0].Recorder, "");

  door.RecordMode = "continuous";
  door.KeepDays = "7";
  gate.RecordMode = "off";
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(door, error)) << error;
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(gate, error)) << error;
  // A mode this release does not know (written by a later one) records nothing here.
  Exec(
      "INSERT INTO \"CA_VIEW\" (ViewGUID, Description, HostName, RecordMode) VALUES "
      "('E0000000000000000000000000000005', 'Later', 'h', 'on alarm')");

  // The main window's list: the mode, and the recorder that says it records the view.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  RecorderStatusRow status;
  status.Recorder = "host1";
  status.ViewGUID = door.ViewGUID;
  status.State = kStateRecording;
  status.UpdatedMs = now;
  ASSERT_TRUE(UpsertRecorderStatus(status, error)) << error;
  status.Recorder = "host2";  // the recorder that held it before, heard from less recently
  status.UpdatedMs = now - 5000;
  ASSERT_TRUE(UpsertRecorderStatus(status, error)) << error;
  status.Recorder = "host1";
  status.ViewGUID = gate.ViewGUID;  // the recorder stopped reporting a minute ago
  status.UpdatedMs = now - 60000;
  ASSERT_TRUE(UpsertRecorderStatus(status, error)) << error;
  status.ViewGUID = "E0000000000000000000000000000005";
  status.State = kStateReconnecting;
  status.UpdatedMs = now;
  ASSERT_TRUE(UpsertRecorderStatus(status, error)) << error;
  // Sorted by mode, "continuous" comes before the views shown as "off". Door shows host1, whose
  // report is 5 s fresher than host2's. Gate and Later show no recorder: Gate's report is a minute
  // old and Later's state is reconnecting.
  auto q = Select(ViewListStatement("RecordMode", false));
  std::vector<std::string> rows;
  for (q->First(); !q->Eof(); q->Next())
    rows.push_back(q->FieldByName("Description") + "|" + q->FieldByName("RecordMode") + "|" +
                   q->FieldByName("Recording"));
  EXPECT_EQ(rows, (std::vector<std::string>{"Door|continuous|host1", "Gate|off|", "Later|off|"}));
}

// A PostgreSQL list written by an earlier release (the first release's view columns, no
// recorder tables) gains this release's columns and tables at start, its rows read with their
// defaults, and the second start changes nothing.
class PostgresUpgradeTest : public DataTest {
 protected:
  // Runs on PostgreSQL only and skips the usual start, so the test can lay down the old table in a
  // new database before calling Start itself.
  Backend Which() const override { return Backend::postgres; }
  void SetUp() override {}
};

TEST_F(PostgresUpgradeTest, AnEarlierListGainsTheColumnsAndTablesOfThisRelease) {
  SKIP_WITHOUT_PEER(testsupport::HavePostgres(),
                    "PostgreSQL 15 server (Debian package postgresql)");
  // A new, empty database for this test alone.
  url_ = testsupport::PostgresServer::Shared().NewDatabase();
  ::setenv("PGPASSFILE", (home_.Path() + "pgpass").c_str(), 1);
  {
    PgConnection pg;
    PgRows rows;
    std::string error;
    ASSERT_TRUE(pg.Open(url_, error)) << error;
    // Only the first 18 view columns, each with its width, not null and empty by default.
    std::string create = "CREATE TABLE \"CA_VIEW\" (";
    for (std::size_t i = 0; i < 18; ++i)
      create += std::string(i ? ", " : "") + kCameraViewColumns[i].name + " VARCHAR(" +
                std::to_string(kCameraViewColumns[i].width) + ") NOT NULL DEFAULT ''";
    ASSERT_TRUE(pg.Exec(create + ")", {}, rows, error)) << error;
    ASSERT_TRUE(pg.Exec(
        "INSERT INTO \"CA_VIEW\" (ViewGUID, Description, Enabled, HostName, DisplayInView1) "
        "VALUES ('OLD1', 'Yard', '1', 'cam-yard', '1')",
        {}, rows, error))
        << error;
  }
  // This start finds the old table and adds the missing columns and tables.
  Start(false);
  TCameraViewList list;
  int count = 0;
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].Description, "Yard");
  EXPECT_EQ(list[0].RecordMode, kRecordOff);
  EXPECT_EQ(list[0].KeepAspect, "0");
  EXPECT_EQ(list[0].MotionSensitivity, "5");
  EXPECT_EQ(list[0].SecondStream, "");
  for (const char* table : {"CA_CAMERA", "CA_RECORDING", "CA_RECORDER_STATUS", "CA_MOTION_EVENT"})
    EXPECT_EQ(Select("SELECT count(*) AS n FROM information_schema.tables WHERE table_name = '" +
                     std::string(table) + "'")
                  ->FieldByName("n"),
              "1")
        << table;
  // The added columns are of this release's kind: a second stream is stored and read back,
  // and a second start changes nothing.
  list[0].Enabled = "1";
  list[0].SecondStream = "rtsp://cam-yard/sub";
  ASSERT_TRUE(Exec_CA_VIEW_Mod_URL(list[0], error)) << error;
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error, url_)) << error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].SecondStream, "rtsp://cam-yard/sub");
  // The column count equals kCameraViewColumns' size, so the second start added no column twice.
  EXPECT_EQ(Select("SELECT count(*) AS n FROM information_schema.columns WHERE table_name = "
                   "'CA_VIEW'")
                ->FieldByName("n"),
            std::to_string(kCameraViewColumns.size()));
}

}  // namespace
}  // namespace vistrelon
