// A fixture for tests of translated texts: the language choice lives in a profile folder of the
// test's own, English is current, and the language service starts afresh after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "services/Language.h"
#include "support/TestSupport.h"

namespace testsupport {

class EnglishLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    vistrelon::LanguageFinalize();
    vistrelon::LanguageInitialize();
    vistrelon::SetCurrentLanguage("EN", false);
  }
  void TearDown() override {
    vistrelon::LanguageFinalize();
    vistrelon::LanguageInitialize();
  }
  // The user's configuration folder while the test runs.
  TempDir config_;
};

}  // namespace testsupport
