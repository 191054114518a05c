/*
 * Tests for the database start-up: a death test checks that ADSInitialize ends the process with
 * code 1 and a DirectoryCreate message when the home path runs through a plain file, and a second
 * test checks that a database whose CA_VIEW unique index cannot be rebuilt still opens, while
 * DoUpdateDatabaseIndex alone reports the failure.
 */
#include "data/engine/DataLayer.h"

#include "data/camera/CameraDb.h"
#include "data/camera/CameraTables.h"
#include "data/engine/AdsDatabase.h"
#include "services/ProgramFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

TEST(ADSInitializeDeathTest, AHomeThatCannotHoldTheDatabaseEndsTheProcess) {
  // The threadsafe style re-runs the test binary for the child, so only the block inside
  // EXPECT_EXIT runs there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::TempDir dir;
  // A plain file named "file" makes creating "file/home/Data/" fail, because a path component is
  // not a folder.
  std::ofstream(dir.Path() + "file") << "x";
  const std::string home = dir.Path() + "file/home/";
  EXPECT_EXIT(
      {
        ::setenv("VISTRELON_HOME", home.c_str(), 1);
        ADSInitialize();
      },
      ::testing::ExitedWithCode(1),
      "^ADSInitialize exception: DirectoryCreate exception - \\(.*file/home/Data/\\) ");
}

}  // namespace
}  // namespace vistrelon

namespace vistrelon {
namespace {

TEST(ADSInitialize, ADatabaseWhoseIndexCannotBeRebuiltStillOpens) {
  testsupport::TempDir home;
  const testsupport::ScopedEnv env("VISTRELON_HOME", home.Path());
  std::string error;
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  // Two views with one key: the unique index cannot be rebuilt any more.
  std::int64_t rows = 0;
  // Without the index, two rows with the same ViewGUID can be stored.
  ASSERT_TRUE(ADS_ExecQuery(kSharedConnectionName, "DROP INDEX PK_CA_VIEW", {}, rows, error))
      << error;
  for (const char* description : {"One", "Two"})
    ASSERT_TRUE(ADS_ExecQuery(kSharedConnectionName,
                              ADS_FormatSQL("INSERT INTO CA_VIEW (ViewGUID, Description) VALUES "
                                            "(%s, %s)",
                                            {std::string(32, 'A'), std::string(description)}),
                              {}, rows, error))
        << error;
  ADSFinalize();

  // Reopening after ADSFinalize must still succeed.
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
  EXPECT_FALSE(DoUpdateDatabaseIndex(error));
  // rfind with position 0 checks that the text begins with the prefix.
  EXPECT_EQ(error.rfind("DoUpdateDatabaseIndex exception: ", 0), 0u) << error;
  ADSFinalize();
}

}  // namespace
}  // namespace vistrelon
