// A database that a later release keeps for itself: the recorder refuses to start on it, saying
// which release it needs, and the command-line tool lists it but changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "buildpaths/BuildPaths.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/BoundStatements.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

TEST(DatabaseReleaseTest, ARecorderOlderThanTheDatabaseRefusesAndTheToolOnlyReads) {
  testsupport::TempDir home;
  const std::string data = home.Path() + "Data/";
  std::filesystem::create_directories(data);
  const std::string file = data + vistrelon::kDatabaseFileName;
  std::filesystem::copy_file(
      std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/release-2.0.0.sqlite", file);
  std::string error;
  ASSERT_TRUE(vistrelon::ADSInitializeAt(data, error)) << error;
  vistrelon::RunBound("UPDATE \"CA_SCHEMA\" SET OldestWriter = '99.0'");
  vistrelon::ADSFinalize();
  const std::string before = testsupport::ReadFile(file);

  std::string out;
  EXPECT_EQ(
      testsupport::RunCommand(testsupport::InHome(home.Path(), {buildpaths::Recorder()}), out, 60s),
      1)
      << out;
  EXPECT_NE(out.find("vistrelon-recorder: the database needs Vistrelon 99.0 or later to record "
                     "(this is "),
            std::string::npos)
      << out;

  EXPECT_EQ(testsupport::RunCommand(
                testsupport::InHome(home.Path(), {buildpaths::Cli(), "views", "--all"}), out),
            0)
      << out;
  EXPECT_NE(out.find("Front door"), std::string::npos) << out;
  EXPECT_NE(out.find("Changing it needs 99.0 or later."), std::string::npos) << out;
  EXPECT_NE(testsupport::RunWithInput(
                testsupport::InHome(home.Path(), {buildpaths::Cli(), "add-view", "--description",
                                                  "Back door", "--host", "192.0.2.20"}),
                "", out),
            0)
      << out;
  EXPECT_EQ(testsupport::ReadFile(file), before);
}

}  // namespace
