/*
 * Exercises the camera view and camera model tables through the data layer's query functions, on a
 * database prepared by the DataTest base. The fixture builds rows: View fills every connection
 * field with fixed values and a fresh GUID, and Model gives each column in kCameraModelColumns a
 * placeholder before setting the key, name, stamp and paths. Tests insert through the Exec_
 * functions and read back either through them or through raw SQL via Select. They check filtering,
 * ordering and the result cap, quoting, column widths, the update-by-stamp rule, index creation,
 * the errors for a missing table, and first-start seeding.
 */
#include "data/CameraDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DataTestSupport.h"
#include "data/CameraModelFile.h"
#include "services/ErrorLog.h"
#include "services/IniFile.h"

namespace vistrelon {
namespace {

class CameraDbTest : public DataTest {
 protected:
  // The row qualifies for viewer 1: enabled, host set, DisplayInView1 "1" and the other four "0";
  // tests clear one of these to make a row drop out.
  TCameraViewRec View(const std::string& description, const std::string& cameraGUID = "") {
    TCameraViewRec v;
    // A new GUID on each call keeps keys unique, so the same description can be inserted twice.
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
  void Insert(const TCameraViewRec& v) {
    std::string error;
    ASSERT_TRUE(Exec_CA_VIEW_Ins_URL(v, error)) << error;
  }
  TCameraModelRec Model(const std::string& name, const std::string& updated) {
    TCameraModelRec m;
    // Each column gets the first letter of its own name, e.g. "P" for PanURL, so a column the code
    // fails to copy shows up as a difference; the fields set below then replace theirs.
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
  std::unique_ptr<AdsQuery> ModelRow(const std::string& name) {
    // The name is passed as a parameter to ADS_FormatSQL rather than pasted into the SQL text.
    return Select(ADS_FormatSQL("SELECT * FROM \"CA_CAMERA\" WHERE Model = %s", {name}));
  }
};

TEST_F(CameraDbTest, ViewQueryRules) {
  auto disabled = View("Disabled");
  disabled.Enabled = "0";
  auto hidden = View("Not in view 1");
  hidden.DisplayInView1 = "0";
  auto noHost = View("No host");
  noHost.HostName = "";
  // Four rows that must not be listed: disabled, hidden from view 1, without a host, and with an
  // empty description.
  for (const auto& v : {disabled, hidden, noHost, View("")}) Insert(v);
  // 17 qualifying views, inserted out of order.
  for (int i = 16; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "Cam %02d", i);
    Insert(View(name));
  }
  TCameraViewList list;
  int count = -1;
  std::string error;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  // 17 rows qualify but only 16 come back: the first 16 by description, Cam 00 to Cam 15.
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
  EXPECT_EQ(list[0].UserName, "admin");
  EXPECT_EQ(list[0].ExtraInfo, "?res=1");
  // Another viewer has none of them.
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(2, list, count, error)) << error;
  // No test row is shown in view 2; list[0] being empty shows the previous results were cleared,
  // not left in place.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list[0].Description, "");
  // DisplayInView fields exist only for 1 to 5, and asking for view 6 returns false.
  EXPECT_FALSE(Exec_CA_VIEW_Sel_Views(6, list, count, error));
}

TEST_F(CameraDbTest, EmbeddedModelTakesTheViewsGuidAndPath) {
  std::string error;
  const auto model = Model("PTZ Cam", "2004-05-17 13:45:00");
  ASSERT_TRUE(Exec_CA_CAMERA_Update(model, error)) << error;
  auto withModel = View("A with model", model.CameraGUID);
  // This GUID has no model row behind it.
  auto orphan = View("B orphan", "0123456789ABCDEF0123456789ABCDEF");
  orphan.URLPath = "/own/path";
  Insert(withModel);
  Insert(orphan);
  TCameraViewList list;
  int count = 0;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error)) << error;
  ASSERT_EQ(count, 2);
  // Sorted by description, the view with a model comes first; the joined model fills Camera,
  // except for URLPath.
  EXPECT_EQ(list[0].Camera.Model, "PTZ Cam");
  EXPECT_EQ(list[0].Camera.PanURL, "/ptz?pan=%s");
  EXPECT_EQ(list[0].Camera.Updated, "2004-05-17 13:45:00");
  EXPECT_EQ(list[0].Camera.URLPath, "/video.mjpg");  // the view's, not "/model/path"
  EXPECT_EQ(list[0].Camera.CameraGUID, model.CameraGUID);
  // Without a model: only the two shared columns are filled.
  TCameraModelRec expected;
  expected.CameraGUID = "0123456789ABCDEF0123456789ABCDEF";
  expected.URLPath = "/own/path";
  for (const auto& c : kCameraModelColumns)
    EXPECT_EQ(list[1].Camera.*c.field, expected.*c.field) << c.name;
}

TEST_F(CameraDbTest, InsertModifyDeleteWithHostileTexts) {
  // Quotes, printf directives and a control byte must all be stored as plain data.
  auto v = View("It's \"quoted\" %s %d \x01 end");
  std::string error;
  Insert(v);
  TCameraViewList list;
  int count = 0;
  ASSERT_TRUE(Exec_CA_VIEW_Sel_Views(1, list, count, error));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].Description, "It's \"quoted\" %s %d \x01 end");
  auto row = Select("SELECT * FROM \"CA_VIEW\"");
  // Inserting sets UserDefined and UserModified to "1", although View never sets them.
  EXPECT_EQ(row->FieldByName("UserDefined"), "1");
  EXPECT_EQ(row->FieldByName("UserModified"), "1");

  // Texts shaped like SQL must be written literally.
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
  // A key that was never inserted is modified without error, and a quote-laden key is deleted
  // without error; both match nothing, so v and Other remain.
  EXPECT_TRUE(Exec_CA_VIEW_Mod_URL(ghost, error)) << error;
  EXPECT_TRUE(Exec_CA_VIEW_Del_URL("' OR ''='", error)) << error;
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "2");
  ASSERT_TRUE(Exec_CA_VIEW_Del_URL(v.ViewGUID, error)) << error;
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "1");
  // Keys are unique, widths are kept.
  auto other = View("Dup");
  Insert(other);
  // A second insert with the same ViewGUID fails; each layer prefixes the error with its name,
  // outermost first.
  EXPECT_FALSE(Exec_CA_VIEW_Ins_URL(other, error));
  EXPECT_EQ(error.rfind("Exec_CA_VIEW_Ins_URL exception: ADS_ExecQuery exception: UNIQUE", 0), 0u)
      << error;
  // 51 characters exceed the description width.
  EXPECT_FALSE(Exec_CA_VIEW_Ins_URL(View(std::string(51, 'd')), error));
  // Widths count characters, not bytes.
  std::string accented;
  // 50 two-byte characters (100 bytes) still fit, because the width counts characters.
  for (int i = 0; i < 50; ++i) accented += "\xC3\xA9";
  EXPECT_TRUE(Exec_CA_VIEW_Ins_URL(View(accented), error)) << error;
}

TEST_F(CameraDbTest, EveryTextRoundTrips) {
  // Embedded NULs are built with explicit lengths so they are not cut off; with control bytes,
  // CR/LF and an escape sequence, each text must come back byte for byte from both the query
  // function and raw SQL.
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
    // Deleting each row keeps the count at one for the next text.
    ASSERT_TRUE(Exec_CA_VIEW_Del_URL(v.ViewGUID, error)) << error;
  }
}

TEST_F(CameraDbTest, ModelUpdateByStamp) {
  std::string error;
  auto m = Model("Cam X", "2004-05-17 13:45:00");
  ASSERT_TRUE(Exec_CA_CAMERA_Update(m, error)) << error;
  auto row = ModelRow("Cam X");
  ASSERT_EQ(row->RecordCount(), 1);
  // The stored key is the model's own CameraGUID.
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
  // Every column gets its name plus "'2", quote included; key, name and stamp are then restored,
  // and CutToWidth trims each value to its column width so the stored value can be compared
  // exactly.
  for (const auto& c : kCameraModelColumns) newer.*c.field = std::string(c.name) + "'2";
  newer.CameraGUID = ADS_NewGUID();
  newer.Model = "Cam X";
  newer.Updated = "2004-05-17 13:45:01";
  for (auto& c : kCameraModelColumns) newer.*c.field = CutToWidth(newer.*c.field, c.width);
  // The update matches the existing row by Model: newer carries a fresh GUID, yet that row is
  // rewritten and keeps its original key.
  ASSERT_TRUE(Exec_CA_CAMERA_Update(newer, error)) << error;
  row = ModelRow("Cam X");
  ASSERT_EQ(row->RecordCount(), 1);
  for (const auto& c : kCameraModelColumns) {
    const std::string expected = std::string(c.name) == "CameraGUID" ? key : newer.*c.field;
    EXPECT_EQ(row->FieldByName(c.name), expected) << c.name;
  }
  // Only one row carries that name, so neither the older attempts nor the newer one added rows.
  EXPECT_EQ(
      Select("SELECT count(*) AS n FROM \"CA_CAMERA\" WHERE Model LIKE 'Cam X%'")->FieldByName("n"),
      "1");
}

TEST_F(CameraDbTest, IndexTagsAndMissingTables) {
  std::string error;
  ASSERT_TRUE(DoUpdateDatabaseIndex(error)) << error;
  // Running the index update twice leaves the same set of indexes.
  ASSERT_TRUE(DoUpdateDatabaseIndex(error)) << error;  // again: replaced, not duplicated
  // sqlite_master lists the database's indexes, sorted by name here.
  auto q = Select("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name");
  std::vector<std::string> tags;
  for (q->First(); !q->Eof(); q->Next()) tags.push_back(q->FieldByName("name"));
  EXPECT_EQ(tags, (std::vector<std::string>{"IDX_CAMERA_GUID", "IDX_DESCRIPTION", "IDX_MODEL",
                                            "PK_CA_VIEW"}));
  // Once CA_VIEW is dropped, each operation returns false with an error chain: outer function,
  // then the ADS helper, then the driver's text.
  Exec("DROP TABLE \"CA_VIEW\"");
  EXPECT_FALSE(DoUpdateDatabaseIndex(error));
  EXPECT_EQ(error,
            "DoUpdateDatabaseIndex exception: ADS_CreateIndex exception: no such table: CA_VIEW");
  TCameraViewList list;
  int count = 0;
  EXPECT_FALSE(Exec_CA_VIEW_Sel_Views(1, list, count, error));
  EXPECT_EQ(error,
            "Exec_CA_VIEW_Sel_Views exception: ADS_SelectQuery exception: no such table: CA_VIEW");
  EXPECT_FALSE(Exec_CA_VIEW_Del_URL("x", error));
  EXPECT_EQ(error,
            "Exec_CA_VIEW_Del_URL exception: ADS_ExecQuery exception: no such table: CA_VIEW");
}

class FirstStartTest : public DataTest {
 protected:
  // The tests below expect a freshly created and seeded database.
  void SetUp() override { Start(true); }
};

TEST_F(FirstStartTest, TablesAreCreatedAndSeededOnce) {
  // The model file in the source tree is parsed with ReadCameraModelText to learn how many models
  // were shipped.
  std::ifstream in(std::string(SOURCE_DIR) + "/data/CameraModel.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const auto shipped = ReadCameraModelText(text.str());
  ASSERT_GE(shipped.size(), 5u);
  // The seeded rows are the shipped models plus one placeholder named "< ? >"; with 20 shipped
  // models the table would hold 21.
  const std::string total = std::to_string(shipped.size() + 1);
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_CAMERA\"")->FieldByName("n"), total);
  auto placeholder = Select("SELECT * FROM \"CA_CAMERA\" WHERE Model = '< ? >'");
  ASSERT_EQ(placeholder->RecordCount(), 1);
  // The placeholder gets a 32-character key, the same length as the GUID literals used in
  // CameraDbTest.
  EXPECT_EQ(placeholder->FieldByName("CameraGUID").size(), 32u);
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "0");
  // Column widths are part of the tables.
  std::int64_t rows = 0;
  std::string error;
  // "10" is two characters, wider than SupportsPTZ allows, so the update fails.
  EXPECT_FALSE(ADS_ExecQuery(kSharedConnectionName, "UPDATE \"CA_CAMERA\" SET SupportsPTZ = '10'",
                             {}, rows, error));
  // A second start changes nothing.
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_CAMERA\"")->FieldByName("n"), total);
}

TEST_F(DataTest, AShippedModelFileAboveTheLimitLeavesThePlaceholderAlone) {
  // The base's database is closed and its folder removed, so the next initialization starts fresh
  // from an oversized model file in the home.
  ADSFinalize();
  std::filesystem::remove_all(DataFolder());
  {
    std::ofstream out(home_.Path() + "CameraModel.txt", std::ios::binary);
    out << "[Big Cam]\nURLPath=/b\nUpdated=2004-04-30 12:00:00\n";
    // The padding alone is kMaxSettingsFileBytes, so with the header the file exceeds the limit.
    out << std::string(kMaxSettingsFileBytes, ';');
  }
  std::string error;
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  auto models = Select("SELECT Model FROM \"CA_CAMERA\"");
  ASSERT_EQ(models->RecordCount(), 1);
  // The oversized file is skipped whole, even the model at its top, so only the placeholder is
  // seeded.
  EXPECT_EQ(models->FieldByName("Model"), "< ? >");
  // The skip is written to the error log, while initialization itself still succeeds.
  std::ifstream log(GetErrorLogName(), std::ios::binary);
  const std::string logged(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(logged.find("The shipped camera models were not read: the file "), std::string::npos)
      << logged;
}

}  // namespace
}  // namespace vistrelon
