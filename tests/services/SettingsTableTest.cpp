/*
 * Checks the table of known settings and the forms of ReadSetting, WriteSetting and
 * ReadSettingsFile that take a table entry instead of section and key texts. An entry without a
 * section belongs to a window, and its section is passed by the caller. The tests require each
 * entry to have a name and a default and to be unique by section and name, show that a missing or
 * empty value reads as the table's default, and show that the capture defaults are among the
 * choices the menus offer.
 */
#include "services/SettingsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/AppSettings.h"
#include "services/CaptureSettings.h"
#include "services/SettingsStore.h"
#include "support/SettingsHomeTest.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using SettingsTableTest = testsupport::SettingsHomeTest;

TEST_F(SettingsTableTest, EveryKeyIsNamedOnce) {
  std::set<std::pair<std::string, std::string>> seen;
  // An entry whose section is null is recorded under "<window>", so window keys must be unique
  // among themselves as well.
  for (const SettingKey& key : SettingsTable()) {
    ASSERT_NE(key.name, nullptr);
    ASSERT_NE(key.defaultValue, nullptr);
    EXPECT_FALSE(std::string(key.name).empty());
    const std::string section = key.section ? key.section : "<window>";
    EXPECT_TRUE(seen.insert({section, key.name}).second) << section << "/" << key.name;
  }
  EXPECT_GE(seen.size(), 30u);
}

TEST_F(SettingsTableTest, AMissingOrEmptyValueReadsTheTablesDefault) {
  EXPECT_EQ(ReadSetting(setting::kFramesPerSecond), "8 / 1");
  EXPECT_EQ(ReadSettingsFile(setting::kCodec), "MP42");
  // A window key takes the window's section as an extra first argument.
  EXPECT_EQ(ReadSetting("formViewParent2", setting::kViewerAutoArrange), "1");
  WriteSetting(setting::kFramesPerSecond, "1 / 5");
  WriteSetting("formViewParent2", setting::kViewerAutoArrange, "0");
  EXPECT_EQ(ReadSetting(setting::kFramesPerSecond), "1 / 5");
  EXPECT_EQ(ReadSettingsFile(setting::kFramesPerSecond), "1 / 5");
  // The key is stored under its section and name, as the file has always held it.
  EXPECT_EQ(ReadSetting("Capture", "FramesPerSecond"), "1 / 5");
  EXPECT_EQ(ReadSetting("formViewParent2", "AutoArrange"), "0");
  // The write under formViewParent2 leaves formViewParent1 at the table's default.
  EXPECT_EQ(ReadSetting("formViewParent1", setting::kViewerAutoArrange), "1");
  WriteSetting(setting::kFramesPerSecond, "");
  EXPECT_EQ(ReadSetting(setting::kFramesPerSecond), "8 / 1");
  // A window's key without its window's section reads the default and writes nothing.
  WriteSetting(setting::kViewerViewCount, "4");
  EXPECT_EQ(ReadSetting(setting::kViewerViewCount), "");
  EXPECT_EQ(ReadSetting("", "ViewCount", "none"), "none");
}

TEST_F(SettingsTableTest, TheCaptureTextsDefaultToTheTable) {
  // Each field falls back to its table default, as the settings file is empty here.
  const CaptureSettingsTexts texts = ReadCaptureSettingsTexts();
  EXPECT_EQ(texts.captureDrive, "C");
  EXPECT_EQ(texts.framesPerSecond, "8 / 1");
  EXPECT_EQ(texts.capOneCycle, "0");
  EXPECT_EQ(texts.maxFileSize, "100");
  EXPECT_EQ(texts.maxDuration, "30");
  EXPECT_EQ(texts.codec, "MP42");
  // Each default is one of the choices the menus offer.
  const auto offered = [](const std::vector<std::string>& choices, const std::string& value) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
  };
  EXPECT_TRUE(offered(FramesPerSecondChoices(), texts.framesPerSecond));
  EXPECT_TRUE(offered(MaxFileSizeChoices(), texts.maxFileSize));
  EXPECT_TRUE(offered(MaxDurationChoices(), texts.maxDuration));
  EXPECT_TRUE(offered(CodecChoices(), texts.codec));
}

}  // namespace
}  // namespace vistrelon
