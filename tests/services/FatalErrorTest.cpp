/*
 * Death tests run FatalError in a child process and expect exit code 1. By default the text goes
 * to stderr followed by one newline; once SetFatalErrorHandler is called, the handler gets the
 * text and nothing else is printed, as the anchored patterns demand.
 */
#include "services/FatalError.h"

#include <gtest/gtest.h>

namespace vistrelon {
namespace {

TEST(FatalErrorDeathTest, ShowsTheTextAndEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalError("TPSysToolsInitialize exception: no memory"), ::testing::ExitedWithCode(1),
              "^TPSysToolsInitialize exception: no memory\n$");
}

// Writes no newline, so the pattern "^BOX\[...\]$" proves that FatalError printed nothing of its
// own.
void Shout(const std::string& text) {
  std::fprintf(stderr, "BOX[%s]", text.c_str());
}

TEST(FatalErrorDeathTest, TheWindowLayerCanShowItsOwnBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetFatalErrorHandler(&Shout);
        FatalError("TPSysToolsFinalize exception: x");
      },
      ::testing::ExitedWithCode(1), "^BOX\\[TPSysToolsFinalize exception: x\\]$");
}

}  // namespace
}  // namespace vistrelon
