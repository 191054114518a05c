// The session options as the settings file gives them.
#include "shared/SessionSettings.h"

#include <gtest/gtest.h>

#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "support/SettingsHomeTest.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using SessionSettingsTest = testsupport::SettingsHomeTest;

// Turned on when the settings file has no value; each call to LoadSessionOptions reads the file
// again, so writing "0" as AutoReconnect in the Stream section turns it off for the next call.
TEST_F(SessionSettingsTest, ReconnectionIsOnUnlessTheSettingsFileSaysZero) {
  EXPECT_TRUE(LoadSessionOptions().autoReconnect);
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  Reg_WriteKeyValue(settings, "", "Stream", "0", "AutoReconnect");
  EXPECT_FALSE(LoadSessionOptions().autoReconnect);
}

TEST_F(SessionSettingsTest, ConnectionsTakeTheLimitFromTheSettingsFile) {
  // With nothing in the file the frame limit is 16u << 20, which is 16,777,216 bytes.
  EXPECT_EQ(LoadSessionOptions().source.limits.maxFrameBytes, 16u << 20);
  RegIni settings(RegIni::Mode::kIni, GetSettingsFileName());
  Reg_WriteKeyValue(settings, "", "Stream", "262144", "MaxFrameBytes");
  EXPECT_EQ(LoadSessionOptions().source.limits.maxFrameBytes, 262144u);
  // The picture limit defaults to 5120 × 3840 = 19,660,800 pixels and is read apart from the frame
  // limit, so writing one leaves the other as written.
  EXPECT_EQ(LoadSessionOptions().source.limits.maxPicturePixels, 5120ull * 3840ull);
  Reg_WriteKeyValue(settings, "", "Stream", "307200", "MaxPicturePixels");
  EXPECT_EQ(LoadSessionOptions().source.limits.maxPicturePixels, 307200u);
  EXPECT_EQ(LoadSessionOptions().source.limits.maxFrameBytes, 262144u);
}

}  // namespace
}  // namespace vistrelon
