/*
 * Checks how the frame-size limit is read from text and from the settings file found through
 * VISTRELON_HOME.
 */
#include "engine/StreamSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

TEST(StreamSettings, MaxFrameBytesAcceptsSaneNumbersOnly) {
  // Accepted values run from 65536 to 1073741824; anything else, unreadable, negative or too big
  // to hold, gives the 16 MiB fallback, while spaces around a number are allowed.
  const std::size_t fallback = 16u << 20;
  struct Case {
    const char* text;
    std::size_t expected;
  } cases[] = {
      {"", fallback},           {"abc", fallback},        {"-1", fallback},
      {"65535", fallback},      {"65536", 65536},         {" 131072 ", 131072},
      {"1073741824", 1u << 30}, {"1073741825", fallback}, {"99999999999999999999", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(MaxFrameBytesFromText(c.text), c.expected) << c.text;
}

TEST(StreamSettings, ConnectionsTakeTheLimitFromTheSettingsFile) {
  testsupport::TempDir home;
  ::setenv("VISTRELON_HOME", home.Path().c_str(), 1);
  // The settings point at the empty temp folder, so this first load finds no value and takes the
  // fallback; the variable is unset at the end so later tests do not inherit it.
  EXPECT_EQ(LoadStreamLimits().maxFrameBytes, 16u << 20);
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  Reg_WriteKeyValue(settings, "", "Stream", "262144", "MaxFrameBytes");
  EXPECT_EQ(LoadStreamLimits().maxFrameBytes, 262144u);
  ::unsetenv("VISTRELON_HOME");
}

}  // namespace
}  // namespace vistrelon
