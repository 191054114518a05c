// The database's version: databases of earlier releases (the first, without a version, and
// 2.0.0's on both engines) brought up to this release come out with the same tables, columns,
// constraints and indexes as a new database; one that a later release keeps for itself is only
// read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/schema/SchemaSteps.h"
#include "data/schema/SchemaUpgrade.h"
#include "data/schema/SchemaVersion.h"
#include "services/ErrorLog.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// Builds an absolute path under the source tree's tests/data/fixtures folder, so a fixture is
// found whatever the working directory of the test run is.
std::string Fixture(const std::string& name) {
  return std::string(buildpaths::SourceDir()) + "/tests/data/fixtures/" + name;
}

class SchemaTest : public DataTest {
 protected:
  // Flattens every row of a query into one string, with the fields joined by "|" in the order
  // FieldNames gives them. For example, a row of "3" and "2.0.0" becomes "3|2.0.0". A query that
  // fails to open yields an empty vector rather than an error.
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    auto q = Select(sql);
    if (!q) return rows;
    const auto names = q->FieldNames();
    for (q->First(); !q->Eof(); q->Next()) {
      std::string row;
      for (std::size_t i = 0; i < names.size(); ++i)
        row += (i ? "|" : "") + q->FieldByName(names[i]);
      rows.push_back(row);
    }
    return rows;
  }

  // Every table's columns in order with their types, constraints and defaults, and every index,
  // as the engine describes them.
  std::vector<std::string> Schema() {
    // On PostgreSQL three catalog queries are appended in turn: columns, then constraints, then
    // indexes. Each is ordered with COLLATE "C", so the order is bytewise and does not depend on
    // the database's locale, and two databases can be compared line by line.
    if (OnPostgres()) {
      // The coalesce calls give NULL lengths and defaults a fixed value, so those rows compare
      // equal across databases.
      auto columns = Rows(
          "SELECT table_name, ordinal_position, column_name, data_type, "
          "coalesce(character_maximum_length, 0), is_nullable, coalesce(column_default, '') "
          "FROM information_schema.columns WHERE table_schema = current_schema() "
          "ORDER BY table_name COLLATE \"C\", ordinal_position");
      // Constraints are keyed by their table and their definition text, not by their names, so two
      // constraints that differ only in name still compare equal.
      const auto constraints = Rows(
          "SELECT conrelid::regclass::text, pg_get_constraintdef(oid) FROM pg_constraint WHERE "
          "connamespace = current_schema()::regnamespace ORDER BY conrelid::regclass::text COLLATE "
          "\"C\", pg_get_constraintdef(oid) COLLATE \"C\"");
      const auto indexes = Rows(
          "SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() ORDER BY "
          "indexdef COLLATE \"C\"");
      columns.insert(columns.end(), constraints.begin(), constraints.end());
      columns.insert(columns.end(), indexes.begin(), indexes.end());
      return columns;
    }
    // On SQLite the stored CREATE text of every object counts, so an upgraded schema must match a
    // new one down to that text. Objects named sqlite_% belong to the engine and are left out.
    return Rows(
        "SELECT type, name, coalesce(sql, '') FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
        "ORDER BY type, name");
  }

  // Creates a fresh database, in a temporary folder or as a new PostgreSQL database, and reads its
  // schema. It then reopens the test's own database, so later steps of the test work on the
  // upgraded one again. Each ADSFinalize comes before an initialize, because only one database is
  // open at a time here.
  std::vector<std::string> NewDatabaseSchema() {
    testsupport::TempDir other;
    std::string url;
    // On SQLite the url stays empty.
    if (OnPostgres()) url = testsupport::PostgresServer::Shared().NewDatabase();
    ADSFinalize();
    std::string error;
    EXPECT_TRUE(ADSInitializeWithTables(other.Path() + "Data/", error, url)) << error;
    auto schema = Schema();
    ADSFinalize();
    EXPECT_TRUE(ADSInitializeWithTables(DataFolder(), error, url_)) << error;
    return schema;
  }

  // Returns the whole error log as text, so a test can look for a message in it.
  static std::string Log() { return testsupport::ReadFile(GetErrorLogName()); }

  // CA_SCHEMA is read as rows of "Version|OldestWriter"; the tests expect exactly one such row.
  std::vector<std::string> Version() {
    return Rows("SELECT Version, OldestWriter FROM \"CA_SCHEMA\"");
  }
};

// One database kept from an earlier release: the name that becomes the test's name, the fixture
// file, the engine it runs on, and how many CA_VIEW rows it holds and must still hold after the
// upgrade.
struct Earlier {
  const char* name;
  const char* file;
  Backend backend;
  std::size_t views;
};

class SchemaUpgradeTest : public SchemaTest, public ::testing::WithParamInterface<Earlier> {
 protected:
  // The engine comes from the parameter, not from the fixture's default.
  Backend Which() const override { return GetParam().backend; }
  // The earlier release's database is put in place before Start, so Start(false) opens that
  // database, which is where the upgrade runs, instead of a new one.
  void SetUp() override {
    if (OnPostgres()) {
      SKIP_WITHOUT_PEER(testsupport::HavePostgres(),
                        "PostgreSQL 15 server (Debian package postgresql)");
      auto& server = testsupport::PostgresServer::Shared();
      // The database name handed to RunAsSuperuser is the last path segment of this url.
      url_ = server.NewDatabase();
      // Restored as the role the program logs in as, which then owns the tables it upgrades.
      server.RunAsSuperuser("SET ROLE " + std::string(testsupport::PostgresServer::kRole) + ";\n" +
                                testsupport::ReadFile(Fixture(GetParam().file)),
                            url_.substr(url_.rfind('/') + 1));
    } else {
      // std::filesystem::copy_file throws if the target already exists, so the data folder must
      // not hold a database yet.
      std::filesystem::create_directories(DataFolder());
      std::filesystem::copy_file(Fixture(GetParam().file), DataFolder() + kDatabaseFileName);
    }
    Start(false);
  }
};

TEST_P(SchemaUpgradeTest, ComesOutAsANewDatabaseWithItsRows) {
  const int latest = LatestSchemaVersion();
  EXPECT_EQ(LastSchemaOpening().version, latest);
  EXPECT_FALSE(LastSchemaOpening().readOnly);
  // Every fixture, including the first release that had no version, comes out with OldestWriter
  // "2.0.0".
  EXPECT_EQ(Version(), std::vector<std::string>{std::to_string(latest) + "|2.0.0"});
  EXPECT_EQ(Rows("SELECT count(*) FROM \"CA_VIEW\""),
            std::vector<std::string>{std::to_string(GetParam().views)});
  const auto upgraded = Schema();
  // Guards the comparison below: if both schema reads came back empty, they would compare equal
  // and prove nothing.
  ASSERT_FALSE(upgraded.empty());
  EXPECT_EQ(upgraded, NewDatabaseSchema());
  // A second start changes nothing.
  std::string error;
  // Opening an already current database again must leave its schema and version row exactly as
  // they were.
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error, url_)) << error;
  EXPECT_EQ(Schema(), upgraded);
  EXPECT_EQ(Version(), std::vector<std::string>{std::to_string(latest) + "|2.0.0"});
}

// The empty prefix leaves the test names as the Earlier name alone, for example
// ".../FirstRelease".
INSTANTIATE_TEST_SUITE_P(
    , SchemaUpgradeTest,
    ::testing::Values(Earlier{"FirstRelease", "Vistrelon.sqlite", Backend::sqlite, 3},
                      Earlier{"Release200", "release-2.0.0.sqlite", Backend::sqlite, 2},
                      Earlier{"Release200PostgreSQL", "release-2.0.0-postgres.sql",
                              Backend::postgres, 2}),
    [](const auto& info) { return std::string(info.param.name); });

class LaterReleaseTest : public OnBackend<SchemaTest> {};

TEST_P(LaterReleaseTest, ADatabaseALaterReleaseKeepsIsOnlyReadAndOneThatOnlyGrewIsWritten) {
  // A version five above this release's, with an OldestWriter far above this release, stands for a
  // database that a later release has changed in a way this one must not write.
  const std::string later = std::to_string(LatestSchemaVersion() + 5);
  Exec("UPDATE \"CA_SCHEMA\" SET Version = " + later + ", OldestWriter = '99.0'");
  std::string error;
  // The database is reopened so that the opening reads the edited CA_SCHEMA row.
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error, url_)) << error;
  EXPECT_TRUE(LastSchemaOpening().readOnly);
  EXPECT_EQ(LastSchemaOpening().needsRelease, "99.0");
  EXPECT_NE(LastSchemaOpening().notice.find("Changing it needs 99.0 or later."), std::string::npos)
      << LastSchemaOpening().notice;
  // The same notice that the opening returns is also written to the error log.
  EXPECT_NE(Log().find(LastSchemaOpening().notice), std::string::npos);
  // Read as it is; a write fails and changes nothing.
  const auto models = Rows("SELECT count(*) FROM \"CA_CAMERA\"");
  ASSERT_EQ(models.size(), 1u);
  TCameraModelRec model;
  model.CameraGUID = ADS_NewGUID();
  model.Model = "Another";
  // The write is refused while the database is read-only. The row count and the version row below
  // show that nothing was changed.
  EXPECT_FALSE(Exec_CA_CAMERA_Update(model, error));
  EXPECT_EQ(Rows("SELECT count(*) FROM \"CA_CAMERA\""), models);
  EXPECT_EQ(Version(), std::vector<std::string>{later + "|99.0"});

  // A later release's steps that only added keep this one a writer: it writes, and the version
  // stays the later one.
  ASSERT_TRUE(ADSInitializeAt(DataFolder(), error, url_)) << error;
  // OldestWriter "2.0" is not after this release, since ReleaseBefore treats "2.0" and "2.0.0" as
  // equal. So the higher Version alone no longer makes the database read-only.
  Exec("UPDATE \"CA_SCHEMA\" SET OldestWriter = '2.0'");
  ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error, url_)) << error;
  EXPECT_FALSE(LastSchemaOpening().readOnly);
  EXPECT_TRUE(LastSchemaOpening().notice.empty());
  EXPECT_TRUE(Exec_CA_CAMERA_Update(model, error)) << error;
  // Writing does not lower the stored Version back to this release's.
  EXPECT_EQ(Version(), std::vector<std::string>{later + "|2.0"});
}

RUN_ON_BOTH_BACKENDS(LaterReleaseTest);

// The cases show how ReleaseBefore compares. Dot-separated parts compare as numbers, so "2.9"
// comes before "2.10" and "10.0" does not come before "9.9". A missing part counts as zero, so
// "2.0" equals "2.0.0". An empty string comes before "0.1", while "x" does not come before "0".
TEST(ReleaseBeforeTest, ComparesNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    bool before;
  } cases[] = {{"2.0.0", "2.0.0", false}, {"2.0", "2.0.0", false}, {"2.0.0", "2.0.1", true},
               {"2.9", "2.10", true},     {"10.0", "9.9", false},  {"1.99.99", "2.0", true},
               {"2.0.0", "99.0", true},   {"", "0.1", true},       {"x", "0", false}};
  for (const auto& c : cases) EXPECT_EQ(ReleaseBefore(c.a, c.b), c.before) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vistrelon
