// Several programs on one database file: readers never wait for a writer, and a database this
// process may only read still opens and lists its views without writing a byte.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsConnection.h"
#include "data/footage/RecordingIndex.h"
#include "support/CameraViews.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Field(const std::string& sql, const std::string& connection = kSharedConnectionName) {
  std::unique_ptr<AdsQuery> q;
  std::int64_t count = 0;
  std::string error;
  if (!ADS_SelectQuery(connection, sql, {}, {}, q, count, error)) return "error: " + error;
  q->First();
  return q->Eof() ? "" : q->FieldByName(q->FieldNames()[0]);
}

TEST_F(DataTest, ReadersDoNotWaitForAWriterInATransaction) {
  EXPECT_EQ(Field("SELECT journal_mode FROM pragma_journal_mode"), "wal");
  testsupport::SeedView([](TCameraViewRec& v) {
    v.Description = "Gate";
    v.HostName = "h";
  });
  std::unique_ptr<AdsConnection> writer;
  std::string error;
  ASSERT_TRUE(ADS_Connect(DataFolder(), writer, error, false)) << error;
  std::int64_t rows = 0;
  // The strongest lock a writer takes; with a rollback journal it shuts every reader out.
  ASSERT_TRUE(ADS_ExecQuery(writer->Name(), "BEGIN EXCLUSIVE", {}, rows, error)) << error;
  ASSERT_TRUE(ADS_ExecBound(writer->Name(),
                            "INSERT INTO CA_RECORDING (ViewGUID, FilePath, StartMs, EndMs) "
                            "VALUES (?, ?, 1, 2)",
                            {"A0000000000000000000000000000001", "/rec/a.mkv"}, {}, rows, error))
      << error;
  // The other connection reads what was committed before.
  EXPECT_EQ(Field("SELECT count(*) FROM CA_VIEW"), "1");
  EXPECT_EQ(Field("SELECT count(*) FROM CA_RECORDING"), "0");
  ASSERT_TRUE(ADS_ExecQuery(writer->Name(), "COMMIT", {}, rows, error)) << error;
  EXPECT_EQ(Field("SELECT count(*) FROM CA_RECORDING"), "1");
  ADS_Disconnect(writer);
}

// The database as another user sees it, who may read it but not write it: run in a child
// process that, when the tests run as root (who may write any file), becomes nobody.
class ReadOnlyDatabaseTest : public DataTest {
 protected:
  // The checks of the child; an empty text when all held.
  static std::string ListAndTryToWrite(const std::string& dataFolder, int views) {
    std::string error;
    if (!ADSInitializeWithTables(dataFolder, error)) return "open: " + error;
    std::string problems;
    TCameraViewList list;
    int count = 0;
    if (!Exec_CA_VIEW_Sel_Views(1, list, count, error)) return "list: " + error;
    if (count != views) problems += "views: " + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
      const auto& v = list[static_cast<std::size_t>(i)];
      if (v.RecordMode != "off" || v.KeepDays != "0" || v.Protocol != "http")
        problems += "view " + v.Description + ": " + v.RecordMode + "/" + v.KeepDays + "\n";
    }
    // The main window's list and the recorder's tables read as empty ones.
    std::unique_ptr<AdsQuery> q;
    std::int64_t rows = 0;
    if (!ADS_SelectQuery(kSharedConnectionName, ViewListStatement("", false), {}, {}, q, rows,
                         error))
      problems += "main list: " + error + "\n";
    std::vector<RecordingRow> recordings;
    if (!SelectRecordings("", 0, INT64_MAX, recordings, error) || !recordings.empty())
      problems += "recordings: " + error + "\n";
    // Only a write fails, and says why.
    TCameraViewRec view = list[0];
    view.Description = "Renamed";
    if (Exec_CA_VIEW_Mod_URL(view, error) ||
        error.find("attempt to write a readonly database") == std::string::npos)
      problems += "modify: " + error + "\n";
    RecordingRow row;
    row.FilePath = "/x.mkv";
    std::int64_t key = 0;
    if (InsertRecording(row, key, error) ||
        error.find("attempt to write a readonly database") == std::string::npos)
      problems += "insert recording: " + error + "\n";
    ADSFinalize();
    return problems;
  }

  static void AsAnotherUser(const std::string& dataFolder, int views) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      std::fputs("could not become nobody", stderr);
      std::_Exit(3);
    }
    const std::string problems = ListAndTryToWrite(dataFolder, views);
    std::fputs(problems.c_str(), stderr);
    std::_Exit(problems.empty() ? 0 : 1);
  }

  void SetUp() override {
    DataTest::SetUp();
    ADSFinalize();
    ::chmod(home_.Path().c_str(), 0755);
  }
};

TEST_F(ReadOnlyDatabaseTest, AFirstReleaseFileOfMode0444ListsItsViewsAndStaysAsItWas) {
  std::filesystem::remove_all(DataFolder());
  std::filesystem::create_directories(DataFolder());
  // The folder may be written (journal files could be made there); the file may not.
  ::chmod(DataFolder().c_str(), 0777);
  const std::string file = DataFolder() + kDatabaseFileName;
  std::filesystem::copy_file(
      std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/Vistrelon.sqlite", file);
  ::chmod(file.c_str(), 0444);
  const std::string before = FileBytes(file);
  EXPECT_EXIT(AsAnotherUser(DataFolder(), 2), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(FileBytes(file), before);
  EXPECT_EQ(std::filesystem::directory_iterator(DataFolder())->path().filename(),
            kDatabaseFileName);
}

TEST_F(ReadOnlyDatabaseTest, ADatabaseOfThisReleaseInAFolderThatCannotBeWrittenListsItsViews) {
  std::string error;
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  testsupport::SeedView([](TCameraViewRec& v) {
    v.Description = "Gate";
    v.HostName = "h";
    v.Enabled = v.DisplayInView1 = "1";
  });
  ADSFinalize();  // the log is merged into the file and its side files go
  const std::string file = DataFolder() + kDatabaseFileName;
  ::chmod(file.c_str(), 0444);
  ::chmod(DataFolder().c_str(), 0555);
  const std::string before = FileBytes(file);
  EXPECT_EXIT(AsAnotherUser(DataFolder(), 1), ::testing::ExitedWithCode(0), "");
  ::chmod(DataFolder().c_str(), 0755);
  EXPECT_EQ(FileBytes(file), before);
}

}  // namespace
}  // namespace vistrelon
