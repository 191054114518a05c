// A test with a home of its own and the settings store opened on it: the store keeps its file
// open, so each test closes the one of the test before and opens its own.
#pragma once

#include <gtest/gtest.h>

#include "services/SettingsStore.h"
#include "support/TestSupport.h"

namespace testsupport {

class SettingsHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vistrelon::TPSysToolsFinalize();
    vistrelon::TPSysToolsInitialize();
  }
  void TearDown() override { vistrelon::TPSysToolsFinalize(); }

  TempDir home_;
  ScopedEnv env_{"VISTRELON_HOME", home_.Path()};
};

}  // namespace testsupport
