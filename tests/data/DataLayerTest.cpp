/*
 * Checks that ADSInitialize ends the process with exit code 1 when its Data folder cannot be
 * created, and that the message names that folder.
 */
#include "data/DataLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

TEST(ADSInitializeDeathTest, AHomeThatCannotHoldTheDatabaseEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::TempDir dir;
  // A regular file stands where a directory is needed, so no folder beneath "file/" can be
  // created.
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
