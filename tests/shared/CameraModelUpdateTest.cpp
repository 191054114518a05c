/*
 * Tests RunCameraModelUpdate end to end on both database backends: the fixture serves a temporary
 * folder through a camera simulator, Publish places CameraModel.txt there, the update downloads
 * and parses it, and Table and Field read the CA_CAMERA rows back. The tests cover which sections
 * are inserted or updated by their stamps, which are skipped and with what message, texts full of
 * quotes and format characters, failures in the download and the database, the download size and
 * time limits, the address from the settings and the model file shipped with the sources.
 */
#include "shared/CameraModelUpdate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/camera/CameraModelFile.h"
#include "services/AppSettings.h"
#include "services/ErrorLog.h"
#include "services/Language.h"
#include "services/SettingsStore.h"
#include "support/DataTestSupport.h"
#include "support/LocalServer.h"

#include <chrono>
#include <thread>

namespace vistrelon {
namespace {

// The camera simulator serving a folder, and the model table read back.
class CameraModelUpdateTestFixture : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The table is emptied after the base set-up so each test starts with no models.
    Exec("DELETE FROM \"CA_CAMERA\"");
    sim_ =
        std::make_unique<testsupport::Simulator>(std::vector<std::string>{"--files", web_.Path()});
  }
  void Publish(const std::string& text) {
    // Binary mode writes the text byte for byte, embedded NUL characters included.
    std::ofstream(web_.Path() + "CameraModel.txt", std::ios::binary) << text;
  }
  std::string Url() const { return sim_->Url("/CameraModel.txt"); }
  bool Update(std::string& text) { return RunCameraModelUpdate(Url(), text); }
  // Every model row as "Model|CameraGUID|Updated|PanURL", ordered by model.
  std::vector<std::string> Table() {
    std::vector<std::string> rows;
    auto q = Select("SELECT * FROM \"CA_CAMERA\" ORDER BY Model");
    for (q->First(); !q->Eof(); q->Next())
      rows.push_back(q->FieldByName("Model") + "|" + q->FieldByName("CameraGUID") + "|" +
                     q->FieldByName("Updated") + "|" + q->FieldByName("PanURL"));
    return rows;
  }
  std::string Field(const std::string& model, const std::string& field) {
    // The model name is passed as a value to ADS_FormatSQL; names holding quotes are still found,
    // as the test with such names relies on.
    auto q = Select(ADS_FormatSQL("SELECT * FROM \"CA_CAMERA\" WHERE Model = %s", {model}));
    // Any count but one comes back as "<n rows>", so a missing or doubled model shows up in the
    // failure message.
    return q->RecordCount() == 1 ? q->FieldByName(field)
                                 : "<" + std::to_string(q->RecordCount()) + " rows>";
  }

  testsupport::TempDir web_;
  std::unique_ptr<testsupport::Simulator> sim_;
};
using CameraModelUpdateTest = OnBackend<CameraModelUpdateTestFixture>;
// Each test of the fixture runs once per database backend.
RUN_ON_BOTH_BACKENDS(CameraModelUpdateTest);

TEST_P(CameraModelUpdateTest, InsertsThenUpdatesOnlyForANewerStamp) {
  Publish(
      "[Cam A]\nURLPath=/a.mjpg\nUpdated=2004-05-17 13:45:00\nPanURL=/pan?%s\n"
      "PanLeft=l\nPanRight=r\nManufGUID=ignored\nCameraGUID=ignored\n");
  std::string text;
  ASSERT_TRUE(Update(text)) << text;
  EXPECT_EQ(text, Translate("~OPERATION_COMPLETED_SUCCESSFULLY"));
  // The first check ties the text to the translation, the second to the English wording.
  EXPECT_EQ(text, "The operation completed successfully.");
  // The CameraGUID in the file is not used: the update makes its own 32-character key, and
  // ManufGUID is not taken either.
  const std::string key = Field("Cam A", "CameraGUID");
  EXPECT_EQ(key.size(), 32u);
  EXPECT_NE(key, "ignored");
  EXPECT_EQ(Field("Cam A", "ManufGUID"), "");
  EXPECT_EQ(Field("Cam A", "PanRight"), "r");
  EXPECT_EQ(Field("Cam A", "TiltURL"), "");
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "CameraModel.txt"));  // copy deleted

  // Same stamp, other contents: nothing changes.
  Publish("[Cam A]\nURLPath=/changed\nUpdated=2004-05-17 13:45:00\nPanURL=/changed\n");
  ASSERT_TRUE(Update(text)) << text;
  EXPECT_EQ(Field("Cam A", "URLPath"), "/a.mjpg");
  // An older stamp: nothing changes.
  Publish("[Cam A]\nURLPath=/changed\nUpdated=2003-01-01 00:00:00\n");
  ASSERT_TRUE(Update(text)) << text;
  EXPECT_EQ(Field("Cam A", "URLPath"), "/a.mjpg");
  // A newer stamp: every column but the key, missing keys becoming empty.
  Publish("[Cam A]\nURLPath=/new.mjpg\nUpdated=2004-05-17 13:45:01\nTiltURL=/tilt?%s\n");
  ASSERT_TRUE(Update(text)) << text;
  // The key stays while every other column is replaced; PanURL is empty in the row because the new
  // section has none.
  EXPECT_EQ(Table(), std::vector<std::string>{"Cam A|" + key + "|2004-05-17 13:45:01|"});
  EXPECT_EQ(Field("Cam A", "URLPath"), "/new.mjpg");
  EXPECT_EQ(Field("Cam A", "TiltURL"), "/tilt?%s");
  EXPECT_EQ(Field("Cam A", "PanRight"), "");
}

TEST_P(CameraModelUpdateTest, SectionsThatDescribeNoUsableModelAreSkipped) {
  Publish(
      "[Month 13]\nURLPath=/x\nUpdated=2004-13-01 00:00:00\n"
      "[April 31]\nURLPath=/x\nUpdated=2004-04-31 00:00:00\n"
      "[Hour 25]\nURLPath=/x\nUpdated=2004-04-30 25:00:00\n"
      "[Minute 60]\nURLPath=/x\nUpdated=2004-04-30 23:60:00\n"
      "[Midnight end]\nURLPath=/x\nUpdated=2004-04-30 24:00:00\n"
      "[After midnight end]\nURLPath=/x\nUpdated=2004-04-30 24:00:01\n"
      "[Leap day]\nURLPath=/x\nUpdated=2004-02-29 12:00:00\n"
      "[No leap day]\nURLPath=/x\nUpdated=1900-02-29 12:00:00\n"
      "[No stamp]\nURLPath=/x\n"
      "[No path]\nUpdated=2004-04-30 12:00:00\nPanURL=/p\nTiltURL=/t\nZoomURL=/z\n"
      "[Empty path]\nURLPath=\nUpdated=2004-04-30 12:00:00\n"
      "[]\nURLPath=/x\nUpdated=2004-04-30 12:00:00\n"
      "[Quoted]\nURLPath=\"  /q  \"\nUpdated=2004-04-30 12:00:00\n"
      "[" +
      std::string(60, 'L') + "]\nURLPath=/long\nUpdated=2004-04-30 12:00:00\n");
  std::string text;
  // Kept are 24:00:00, the leap day, the quoted value and the long name; bad calendar or clock
  // values, a missing stamp, a missing or empty URLPath and an empty section name are skipped.
  ASSERT_TRUE(Update(text)) << text;
  std::vector<std::string> models;
  for (const auto& row : Table()) models.push_back(row.substr(0, row.find('|')));
  // In name order without regard to case.
  EXPECT_EQ(models,
            (std::vector<std::string>{"Leap day", std::string(50, 'L'), "Midnight end", "Quoted"}));
  // The surrounding quotes are removed and the spaces inside them kept.
  EXPECT_EQ(Field("Quoted", "URLPath"), "  /q  ");
}

TEST_P(CameraModelUpdateTest, HostileModelTextsChangeOnlyTheirOwnRows) {
  TCameraViewRec view;
  view.ViewGUID = ADS_NewGUID();
  view.Description = "Keep";
  view.HostName = "h";
  std::string error;
  // A CA_VIEW row made first, so the count at the end shows that table was not touched.
  ASSERT_TRUE(Exec_CA_VIEW_Ins_URL(view, error)) << error;
  Publish(
      "[x'); DROP TABLE \"CA_VIEW\"; --]\nURLPath=/x' OR '1'='1\nUpdated=2004-04-30 12:00:00\n"
      "[%s%d\x01]\nURLPath=/%s\nUpdated=2004-04-30 12:00:00\nPanURL=/';DELETE FROM CA_CAMERA;\n");
  std::string text;
  ASSERT_TRUE(Update(text)) << text;
  // Each name and value is stored and read back as the same text.
  EXPECT_EQ(Field("x'); DROP TABLE \"CA_VIEW\"; --", "URLPath"), "/x' OR '1'='1");
  EXPECT_EQ(Field("%s%d\x01", "PanURL"), "/';DELETE FROM CA_CAMERA;");
  EXPECT_EQ(Table().size(), 2u);
  EXPECT_EQ(Select("SELECT count(*) AS n FROM \"CA_VIEW\"")->FieldByName("n"), "1");
}

TEST_P(CameraModelUpdateTest, FailuresLeaveTheTableAndTheSettingsAlone) {
  std::string text;
  // A setting written first to show that failures leave the settings as they were.
  WriteSetting("Capture", "MaxDuration", "77");
  Publish("[Cam B]\nURLPath=/b\nUpdated=2004-04-30 12:00:00\n");
  ASSERT_TRUE(Update(text)) << text;
  const auto before = Table();

  // Not found.
  EXPECT_FALSE(RunCameraModelUpdate(sim_->Url("/Missing.txt"), text));
  EXPECT_EQ(text,
            "DoUpdateCameraModels exception: INetDownloadFile exception: The service returned an "
            "unexpected HTTP status code: 404");
  EXPECT_EQ(Table(), before);
  // Larger than 16 MiB, the limit of every data file.
  Publish("[Cam C]\nURLPath=/c\nUpdated=2004-04-30 12:00:00\n;" + std::string(16 << 20, 'x'));
  EXPECT_FALSE(Update(text));
  EXPECT_EQ(text,
            "DoUpdateCameraModels exception: INetDownloadFile exception: The downloaded file is "
            "larger than 16777216 bytes.");
  EXPECT_EQ(Table(), before);
  // Nothing listens.
  const testsupport::ReservedPort nobody;
  EXPECT_FALSE(RunCameraModelUpdate(nobody.Url("/CameraModel.txt"), text));
  EXPECT_EQ(text.rfind("DoUpdateCameraModels exception: INetDownloadFile exception: ", 0), 0u);
  // A failure half-way, while the settings accessor is bound to the downloaded file.
  Publish("[Cam D]\nURLPath=/d\nUpdated=2004-04-30 12:00:00\n");
  // With the table renamed, the download succeeds and the failure happens while writing rows.
  Exec("ALTER TABLE \"CA_CAMERA\" RENAME TO \"CA_CAMERA_AWAY\"");
  EXPECT_FALSE(Update(text));
  EXPECT_EQ(text,
            "DoUpdateCameraModels exception: Exec_CA_CAMERA_Update exception: ADS_SelectQuery "
            "exception: " +
                EngineText("no such table: CA_CAMERA", "relation \"CA_CAMERA\" does not exist"));
  // After the failure the accessor is bound to the settings file again and the setting still reads
  // "77".
  EXPECT_EQ(SettingsIni().Primary(), GetSettingsFileName());
  EXPECT_EQ(ReadSetting("Capture", "MaxDuration", "30"), "77");
  // The copy stays after a failure.
  EXPECT_TRUE(std::filesystem::exists(DataFolder() + "CameraModel.txt"));
}

// A model file of several MiB (many models, long comments) is read as any other data file is.
TEST_P(CameraModelUpdateTest, AModelFileOfSeveralMebibytesIsRead) {
  std::string file;
  for (int i = 0; i < 2000; ++i)
    file += "[Big " + std::to_string(i) + "]\nURLPath=/v" + std::to_string(i) +
            "\nUpdated=2004-04-30 12:00:00\n;" + std::string(2000, 'x') + "\n";
  // 2000 sections, each with a 2000-character comment line, come to more than 3 << 20 bytes.
  ASSERT_GT(file.size(), 3u << 20);
  Publish(file);
  std::string text;
  ASSERT_TRUE(Update(text)) << text;
  EXPECT_EQ(Field("Big 1999", "URLPath"), "/v1999");
}

// Each backend gets a trigger that refuses the row named "Bad".
TEST_P(CameraModelUpdateTest, AFailureWhileWritingKeepsTheModelsBeforeIt) {
  // The engine itself refuses one row, as a full disk or a damaged table would.
  if (OnPostgres()) {
    Exec(
        "CREATE FUNCTION refuse_bad() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.model "
        "= 'Bad' THEN RAISE EXCEPTION 'row refused'; END IF; RETURN NEW; END $$");
    Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON \"CA_CAMERA\" FOR EACH ROW EXECUTE FUNCTION "
        "refuse_bad()");
  } else {
    Exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON \"CA_CAMERA\" WHEN NEW.Model = 'Bad' "
        "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
  }
  Publish(
      "[First]\nURLPath=/1\nUpdated=2004-04-30 12:00:00\n"
      "[Bad]\nURLPath=/2\nUpdated=2004-04-30 12:00:00\n"
      "[Last]\nURLPath=/3\nUpdated=2004-04-30 12:00:00\n");
  std::string text;
  EXPECT_FALSE(Update(text));
  EXPECT_NE(text.find("row refused"), std::string::npos) << text;
  EXPECT_EQ(Field("First", "URLPath"), "/1");
  // Only "First" is stored: rows written before the failure stay, and the update stops at the
  // refused row, so "Last" is not written.
  EXPECT_EQ(Table().size(), 1u);
  // Nothing is left half-open: the next update writes.
  Exec(OnPostgres() ? "DROP TRIGGER refuse ON \"CA_CAMERA\"" : "DROP TRIGGER refuse");
  ASSERT_TRUE(Update(text)) << text;
  // With the trigger gone all three are stored, "First" included.
  EXPECT_EQ(Table().size(), 3u);
}

TEST_P(CameraModelUpdateTest, AModelThatCouldSendTheLoginElsewhereIsSkippedWithAMessage) {
  Publish(
      "[Good]\nURLPath=/g\nUpdated=2004-04-30 12:00:00\nPanURL=/pan?%s\n"
      "[At]\nURLPath=/a\nUpdated=2004-04-30 12:00:00\nPanURL=@127.0.0.1:8081/p?%s\n"
      "[Slashes]\nURLPath=/s\nUpdated=2004-04-30 12:00:00\nGotoPresetURL=//127.0.0.1/p?%s\n"
      "[Scheme]\nURLPath=/c\nUpdated=2004-04-30 12:00:00\nMoveURL=http://127.0.0.1/m?%s\n"
      "[Relative]\nURLPath=/r\nUpdated=2004-04-30 12:00:00\nZoomURL=zoom?%s\n" +
      std::string("[Nul]\nURLPath=/n\0cut\nUpdated=2004-04-30 12:00:00\n", 49));
  std::string text;
  ASSERT_TRUE(Update(text)) << text;
  // Only "Good" is stored; a URL field must begin with a single "/", so "@", "//", a scheme or a
  // relative path each skip the model.
  EXPECT_EQ(Table().size(), 1u);
  EXPECT_EQ(Field("Good", "PanURL"), "/pan?%s");
  // The text begins with the success message and goes on with one message per skipped model.
  EXPECT_EQ(text.rfind(Translate("~OPERATION_COMPLETED_SUCCESSFULLY"), 0), 0u) << text;
  EXPECT_NE(text.find("The camera model \"At\" was skipped: its PanURL \"@127.0.0.1:8081/p?%s\" "
                      "is not a path on the camera (it does not start with \"/\")."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Slashes\" was skipped: its GotoPresetURL"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Scheme\" was skipped: its MoveURL"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Relative\" was skipped: its ZoomURL"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Nul\" was skipped: its URLPath holds a NUL character."), std::string::npos)
      << text;
  const std::string logged = testsupport::ReadFile(GetErrorLogName());
  // All of them, though written in the same millisecond.
  for (const char* model : {"At", "Slashes", "Scheme", "Relative"})
    EXPECT_NE(logged.find("The camera model \"" + std::string(model) + "\" was skipped"),
              std::string::npos)
        << model << "\n"
        << logged;
}

TEST_P(CameraModelUpdateTest, ModelsCarryTheirProtocolAndAnUnknownOneIsSkipped) {
  // A file of the first release has no Protocol key: its models are http ones.
  Publish(
      "[Old Http]\nURLPath=/video.mjpg\nUpdated=2004-04-30 12:00:00\n"
      "[Blank]\nURLPath=/b\nUpdated=2004-04-30 12:00:00\nProtocol=\n"
      "[Upper Rtsp]\nURLPath=/stream1\nUpdated=2004-04-30 12:00:00\nProtocol= RTSP \n"
      "[Http]\nURLPath=/h\nUpdated=2004-04-30 12:00:00\nprotocol=http\n"
      "[Ftp]\nURLPath=/f\nUpdated=2004-04-30 12:00:00\nProtocol=ftp\n"
      "[Secure]\nURLPath=/s\nUpdated=2004-04-30 12:00:00\nProtocol=rtsps\n");
  std::string text;
  ASSERT_TRUE(Update(text)) << text;
  EXPECT_EQ(Table().size(), 4u);
  const std::pair<const char*, const char*> expected[] = {
      {"Old Http", "http"}, {"Blank", "http"}, {"Upper Rtsp", "rtsp"}, {"Http", "http"}};
  for (const auto& [model, protocol] : expected) EXPECT_EQ(Field(model, "Protocol"), protocol);
  EXPECT_NE(text.find("The camera model \"Ftp\" was skipped: its Protocol \"ftp\" is neither "
                      "http nor rtsp."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Secure\" was skipped: its Protocol \"rtsps\""), std::string::npos) << text;
  // A newer stamp may change a model's protocol.
  Publish("[Old Http]\nURLPath=/h264\nUpdated=2005-01-01 00:00:00\nProtocol=rtsp\n");
  ASSERT_TRUE(Update(text)) << text;
  EXPECT_EQ(Field("Old Http", "Protocol"), "rtsp");
  EXPECT_EQ(Field("Old Http", "URLPath"), "/h264");
}

TEST_P(CameraModelUpdateTest, ADownloadThatDoesNotEndInTimeFailsAndLeavesNoFile) {
  // A server that sends one byte every 100 ms for ever, well inside the 30 s stall rule.
  testsupport::LocalServer slow;
  // The chunked provider writes one ";" every 100 ms and never ends, so only the time limit stops
  // the download.
  slow.Server().Get("/CameraModel.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write(";", 1);
    });
  });
  WriteSetting("Update", "DownloadTimeLimit", "1");
  // The limit is read from Update/DownloadTimeLimit, here 1 s.
  EXPECT_EQ(GetModelDownloadSeconds(), 1);
  std::string text;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunCameraModelUpdate(slow.Url("/CameraModel.txt"), text));
  // Ending well under 20 s shows that the 1 s limit, not a stall rule, ended the download.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(text,
            "DoUpdateCameraModels exception: INetDownloadFile exception: The download did not end "
            "within its time limit of 1 s.");
  // On PostgreSQL the data folder holds no database file at all.
  const std::vector<std::string> data =
      OnPostgres() ? std::vector<std::string>{} : std::vector<std::string>{"Vistrelon.sqlite"};
  std::vector<std::string> found;
  // The open database's write-ahead log and its index are the database's, not the download's.
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
    if (entry.path().filename() != "Vistrelon.sqlite-wal" &&
        entry.path().filename() != "Vistrelon.sqlite-shm")
      found.push_back(entry.path().filename().string());
  // No partial download is left in the data folder: only the SQLite database file, or nothing on
  // PostgreSQL.
  EXPECT_EQ(found, data);
  for (const char* bad : {"0", "x", "-5", ""}) {
    WriteSetting("Update", "DownloadTimeLimit", bad);
    // "0", "x", "-5" and an empty value all give the limit of 60 seconds.
    EXPECT_EQ(GetModelDownloadSeconds(), 60) << bad;
  }
}

TEST_P(CameraModelUpdateTest, AddressComesFromTheSettings) {
  Publish("[Cam E]\nURLPath=/e\nUpdated=2004-04-30 12:00:00\n");
  WriteSetting("Update", "CameraModelURL", Url());
  std::string text;
  // An empty address makes the update use the Update/CameraModelURL setting.
  ASSERT_TRUE(RunCameraModelUpdate("", text)) << text;
  EXPECT_EQ(Field("Cam E", "URLPath"), "/e");
}

TEST_P(CameraModelUpdateTest, ShippedModelFileLoadsCompletely) {
  std::filesystem::copy_file(std::string(buildpaths::SourceDir()) + "/data/CameraModel.txt",
                             web_.Path() + "CameraModel.txt");
  std::string text;
  ASSERT_TRUE(Update(text)) << text;
  std::ifstream in(std::string(buildpaths::SourceDir()) + "/data/CameraModel.txt",
                   std::ios::binary);
  std::ostringstream file;
  file << in.rdbuf();
  const auto models = ReadCameraModelText(file.str());
  // As many rows as ReadCameraModelText finds models in the file.
  EXPECT_EQ(Table().size(), models.size());
  // Every section of the shipped file is a usable model.
  IniFile ini;
  ini.Parse(file.str());
  EXPECT_EQ(ini.SectionNames().size(), models.size());
  // The simulator's own model carries its preset fields from the shipped file.
  EXPECT_EQ(Field("Vistrelon Camera Simulator", "GotoPresetURL"), "/preset?goto=%s");
  EXPECT_EQ(Field("Vistrelon Camera Simulator", "PresetsDelimiter"), "=");
}

}  // namespace
}  // namespace vistrelon
