// A fresh application home with an open database for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/AdsDatabase.h"
#include "data/DataLayer.h"
#include "services/Language.h"
#include "services/SettingsStore.h"
#include "support/TestSupport.h"

namespace vistrelon {

class DataTest : public ::testing::Test {
 protected:
  // seedModels: put the shipped camera model file into the home before the first start.
  void Start(bool seedModels) {
    ::setenv("VISTRELON_HOME", home_.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.Path() + "config").c_str(), 1);
    testsupport::ClearErrorLog();
    if (seedModels)
      std::filesystem::copy_file(std::string(SOURCE_DIR) + "/data/CameraModel.txt",
                                 home_.Path() + "CameraModel.txt");
    TPSysToolsFinalize();
    TPSysToolsInitialize();
    LanguageFinalize();
    LanguageInitialize();
    std::string error;
    ASSERT_TRUE(ADSInitializeWithTables(DataFolder(), error)) << error;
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
};

}  // namespace vistrelon
