// A fresh application home with an open database for each test: the folder's own file, or a
// fresh database of a real PostgreSQL server for the suites that run on both backends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "buildpaths/BuildPaths.h"
#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "services/Language.h"
#include "services/SettingsStore.h"
#include "support/PostgresServer.h"
#include "support/TestSupport.h"

namespace vistrelon {

enum class Backend { sqlite, postgres };

inline std::string BackendName(Backend backend) {
  return backend == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

class DataTest : public ::testing::Test {
 protected:
  virtual Backend Which() const { return Backend::sqlite; }
  bool OnPostgres() const { return Which() == Backend::postgres; }
  // The engine's own words for the same failure.
  std::string EngineText(const std::string& sqlite, const std::string& postgres) const {
    return OnPostgres() ? postgres : sqlite;
  }
  // The database the test runs on: "" for the data folder's file.
  const std::string& DatabaseUrl() const { return url_; }

  // seedModels: put the shipped camera model file into the home before the first start.
  void Start(bool seedModels) {
    ::setenv("VISTRELON_HOME", home_.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.Path() + "config").c_str(), 1);
    // Never a developer's own password file.
    ::setenv("PGPASSFILE", (home_.Path() + "pgpass").c_str(), 1);
    testsupport::ClearErrorLog();
    if (OnPostgres() && url_.empty()) {
      SKIP_WITHOUT_PEER(testsupport::HavePostgres(),
                        "PostgreSQL 15 server (Debian package postgresql)");
      url_ = testsupport::PostgresServer::Shared().NewDatabase();
    }
    if (seedModels)
      std::filesystem::copy_file(std::string(buildpaths::SourceDir()) + "/data/CameraModel.txt",
                                 home_.Path() + "CameraModel.txt");
    TPSysToolsFinalize();
    TPSysToolsInitialize();
    LanguageFinalize();
    LanguageInitialize();
    std::string error;
    ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error, url_)) << error;
  }
  void SetUp() override { Start(false); }
  void TearDown() override {
    ADSFinalize();
    TPSysToolsFinalize();
  }
  std::string DataFolder() const { return home_.Path() + "Data/"; }

  // One statement on the shared connection; fails the test when it fails.
  void Exec(const std::string& sql) {
    std::int64_t rows = 0;
    std::string error;
    ASSERT_TRUE(ADS_ExecQuery(kSharedConnectionName, sql, {}, rows, error)) << error;
  }
  std::unique_ptr<AdsQuery> Select(const std::string& sql) {
    std::unique_ptr<AdsQuery> q;
    std::int64_t count = 0;
    std::string error;
    EXPECT_TRUE(ADS_SelectQuery(kSharedConnectionName, sql, {}, {}, q, count, error)) << error;
    return q;
  }

  testsupport::TempDir home_;
  std::string url_;
};

// A fixture of DataTest's family whose TEST_P tests run once on each backend.
template <typename Fixture>
class OnBackend : public Fixture, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend Which() const override { return this->GetParam(); }
};

#define RUN_ON_BOTH_BACKENDS(Suite)                                                        \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(Backend::sqlite, Backend::postgres), \
                           [](const auto& info) { return BackendName(info.param); })

}  // namespace vistrelon
