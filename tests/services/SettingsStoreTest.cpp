/*
 * Tests the settings store, an INI file in the application home that the Reg_* functions and the
 * ReadSetting, WriteSetting and ReadSettingsFile helpers reach through the shared SettingsIni
 * accessor. The fixture points VISTRELON_HOME at a new temporary folder for each test and then
 * finalises and initialises the tools, so the accessor is bound to a settings file under that
 * folder. The tests cover defaults and the first write, the remembered section, binding the
 * accessor to another file and back, reads after outside writes, failure messages, a registry-mode
 * machine store, and a read path that ignores the accessor's binding.
 */
#include "services/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/AppSettings.h"
#include "services/RegIni.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::ReadFile;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The variable is set before the finalise and initialise pair, so that the re-initialised tools
  // resolve the settings file under this test's folder, as the first test checks.
  void SetUp() override {
    ::setenv("VISTRELON_HOME", home_.Path().c_str(), 1);
    TPSysToolsFinalize();
    TPSysToolsInitialize();
  }
  void TearDown() override { TPSysToolsFinalize(); }
  // Each test gets its own temporary folder; its path ends in a separator, since file names are
  // appended to it directly.
  testsupport::TempDir home_;
};

TEST_F(SettingsStoreTest, SettingsFileLivesInTheApplicationHome) {
  // The settings file is the home path plus a fixed name, and after initialisation the shared
  // accessor's primary file is that same path.
  EXPECT_EQ(GetSettingsFileName(), home_.Path() + "~vistrelon_S.INI");
  EXPECT_EQ(SettingsIni().Primary(), GetSettingsFileName());
}

TEST_F(SettingsStoreTest, NoFileReadsDefaultsAndTheFirstWriteCreatesIt) {
  std::string error, value;
  // The arguments are accessor, file (empty keeps the current one), section, default, error out,
  // value out and key; with no file yet the call succeeds, returns the default and leaves the
  // error empty.
  EXPECT_TRUE(Reg_GetKeyValue(SettingsIni(), "", "Capture", "30", error, value, "MaxDuration"));
  EXPECT_EQ(value, "30");
  EXPECT_TRUE(error.empty());
  // The first write creates the file with one section header and one key line, each ending in
  // "\n".
  EXPECT_TRUE(Reg_WriteKeyValue(SettingsIni(), "", "Capture", error, "45", "MaxDuration"));
  EXPECT_EQ(ReadFile(GetSettingsFileName()), "[Capture]\nMaxDuration=45\n");
  // An empty value reads as the default again.
  Reg_WriteKeyValue(SettingsIni(), "", "Capture", "", "MaxDuration");
  Reg_GetKeyValue(SettingsIni(), "", "Capture", "30", error, value, "MaxDuration");
  EXPECT_EQ(value, "30");
}

TEST_F(SettingsStoreTest, EmptyPrimaryAndSubKeyKeepThePreviousOnes) {
  std::string error, value;
  // This overload has no error argument: the fourth argument is the value and the fifth the key.
  Reg_WriteKeyValue(SettingsIni(), "", "Capture", "C", "CaptureDriveSpec");
  Reg_WriteKeyValue(SettingsIni(), "", "formViewParent1", "4", "ViewCount");
  // This read makes "Capture" the current section again after the write to formViewParent1, so the
  // next call without a section falls back to it.
  Reg_GetKeyValue(SettingsIni(), "", "Capture", "", error, value, "CaptureDriveSpec");
  EXPECT_EQ(value, "C");
  // No section given: the one of the call before.
  Reg_GetKeyValue(SettingsIni(), "", "", "x", error, value, "CaptureDriveSpec");
  EXPECT_EQ(value, "C");
  EXPECT_EQ(SettingsIni().CurSubKey(), "Capture");
}

TEST_F(SettingsStoreTest, ListingsAndBindingBackToTheSettingsFile) {
  std::string error, value;
  Reg_WriteKeyValue(SettingsIni(), "", "Capture", "100", "MaxFileSize");
  // A second file with a key spaced around "=" and a third section whose name differs from the
  // first only in case.
  const std::string other = home_.Path() + "models.txt";
  std::ofstream(other) << "[Model A]\nURLPath=/a\nUpdated=2004-05-17 13:45:00\n[Model B]\n"
                          "URLPath = /b \n[model a]\nURLPath=/ignored\n";
  // The list is filled beforehand to show that the call replaces its contents.
  std::vector<std::string> list{"stale"};
  // Naming a file binds the shared accessor to it; "model a" is not listed on its own, so section
  // names match without regard to case and the first spelling is kept.
  ASSERT_TRUE(Reg_GetSubKeys(SettingsIni(), other, "", error, list));
  EXPECT_EQ(list, (std::vector<std::string>{"Model A", "Model B"}));
  // "MODEL A" finds "Model A"; values come back as "key=value" lines, and the key from the later
  // "model a" section is not among them.
  ASSERT_TRUE(Reg_GetValues(SettingsIni(), "", "MODEL A", error, list));
  EXPECT_EQ(list, (std::vector<std::string>{"URLPath=/a", "Updated=2004-05-17 13:45:00"}));
  // Given a section, Reg_GetSubKeys lists that section's key names; the spaced key is listed
  // without its spaces.
  ASSERT_TRUE(Reg_GetSubKeys(SettingsIni(), "", "Model B", error, list));
  EXPECT_EQ(list, (std::vector<std::string>{"URLPath"}));
  // While bound to the other file, settings are not visible.
  Reg_GetKeyValue(SettingsIni(), "", "Capture", "dflt", error, value, "MaxFileSize");
  EXPECT_EQ(value, "dflt");
  // Rebinding to the settings file makes the value written before the listing visible again.
  SetSettingsFile(GetSettingsFileName());
  Reg_GetKeyValue(SettingsIni(), "", "Capture", "dflt", error, value, "MaxFileSize");
  EXPECT_EQ(value, "100");
}

TEST_F(SettingsStoreTest, ReadsSeeChangesMadeByOthers) {
  std::string error, value;
  Reg_WriteKeyValue(SettingsIni(), "", "Capture", "1", "CapOneCycle");
  Reg_GetKeyValue(SettingsIni(), "", "Capture", "", error, value, "CapOneCycle");
  EXPECT_EQ(value, "1");
  // WriteIniString writes the file directly, past the accessor; the next read sees "0", so the
  // accessor does not answer from a value it held after its own write.
  ASSERT_TRUE(WriteIniString(GetSettingsFileName(), "Capture", "CapOneCycle", "0"));
  Reg_GetKeyValue(SettingsIni(), "", "Capture", "", error, value, "CapOneCycle");
  EXPECT_EQ(value, "0");
}

TEST_F(SettingsStoreTest, FailuresReportTheOperationAndLeaveValuesEmpty) {
  // The value starts as "old" to show that a failed read empties it.
  std::string error, value = "old";
  // A folder where the file should be cannot be read.
  EXPECT_FALSE(Reg_GetKeyValue(SettingsIni(), home_.Path(), "S", "dflt", error, value, "k"));
  EXPECT_EQ(value, "");
  // rfind with position 0 is a starts-with check; each message begins with the failing function's
  // name and "exception: ".
  EXPECT_EQ(error.rfind("Reg_GetKeyValue exception: ", 0), 0u) << error;
  std::vector<std::string> list{"x"};
  // The accessor is still bound to the folder from the call above, so this call and the ones below
  // fail too.
  EXPECT_FALSE(Reg_GetValues(SettingsIni(), "", "S", error, list));
  EXPECT_EQ(error.rfind("Reg_GetValues exception: ", 0), 0u) << error;
  EXPECT_FALSE(Reg_GetSubKeys(SettingsIni(), "", "", error, list));
  EXPECT_EQ(error.rfind("Reg_GetSubKeys exception: ", 0), 0u) << error;
  // A failed listing leaves the list empty rather than holding its earlier entry.
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(Reg_WriteKeyValue(SettingsIni(), "", "S", error, "v", "k"));
  EXPECT_EQ(error.rfind("Reg_WriteKeyValue exception: ", 0), 0u) << error;
}

TEST_F(SettingsStoreTest, MachineStoreWritesTheKeyPathAsASectionAndIgnoresFailures) {
  const std::string file = home_.Path() + "etc/vistrelon/install.ini";
  // A separate store in registry mode with the root "MACHINE" and its own file below the temporary
  // home.
  RegIni machine(RegIni::Mode::kRegistry, "MACHINE", file);
  std::string error;
  // The folders of the file do not exist yet; the write creates them and stores the key path,
  // backslashes included, as one section name.
  ASSERT_TRUE(
      Reg_WriteKeyValue(machine, "MACHINE", kInstallKeyPath, error, "/opt/vistrelon/", "Path"))
      << error;
  EXPECT_EQ(ReadFile(file),
            "[Software\\Halvorane\\VistrelonStdV2\\Install]\nPath=/opt/vistrelon/\n");
  std::vector<std::string> keys;
  // Listing the subkeys of a leading part of the path gives the next component of the stored
  // section names.
  ASSERT_TRUE(Reg_GetSubKeys(machine, "", "Software\\Halvorane", error, keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"VistrelonStdV2"}));
  // A store that cannot be written: the discarding form neither throws nor reports.
  std::ofstream(home_.Path() + "plain") << "x";
  // The folder of this file is a regular file, so the store can neither be created nor written.
  RegIni broken(RegIni::Mode::kRegistry, "MACHINE", home_.Path() + "plain/install.ini");
  Reg_WriteKeyValue(broken, "MACHINE", kInstallKeyPath, "/x/", "Path");
  EXPECT_FALSE(Reg_WriteKeyValue(broken, "MACHINE", kInstallKeyPath, error, "/x/", "Path"));
}

TEST_F(SettingsStoreTest, CameraModelAddressIsASettingWithADefault) {
  // With nothing stored the address is the built-in default; once Update/CameraModelURL holds a
  // value, that value is returned.
  EXPECT_EQ(GetCameraModelURL(), kDefaultCameraModelURL);
  Reg_WriteKeyValue(SettingsIni(), "", "Update", "http://127.0.0.1:1/CameraModel.txt",
                    "CameraModelURL");
  EXPECT_EQ(GetCameraModelURL(), "http://127.0.0.1:1/CameraModel.txt");
}

TEST_F(SettingsStoreTest, OneValueBySectionAndKey) {
  // ReadSetting takes section, key and an optional default.
  EXPECT_EQ(ReadSetting("Capture", "MaxDuration", "30"), "30");
  WriteSetting("Capture", "MaxDuration", "45");
  WriteSetting("formViewParent1", "ViewCount", "4");
  EXPECT_EQ(ReadFile(GetSettingsFileName()),
            "[Capture]\nMaxDuration=45\n[formViewParent1]\nViewCount=4\n");
  EXPECT_EQ(ReadSetting("Capture", "MaxDuration", "30"), "45");
  // Section and key match without regard to case.
  EXPECT_EQ(ReadSetting("capture", "maxduration"), "45");
  EXPECT_EQ(ReadSetting("Capture", "Missing"), "");
  // No section named: the default, never the value of the section read last.
  EXPECT_EQ(ReadSetting("", "ViewCount", "none"), "none");
  // A write with an empty section or an empty key changes nothing, as the unchanged file below
  // shows.
  WriteSetting("", "ViewCount", "9");
  WriteSetting("Capture", "", "9");
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "4");
  EXPECT_EQ(ReadFile(GetSettingsFileName()),
            "[Capture]\nMaxDuration=45\n[formViewParent1]\nViewCount=4\n");
  // An empty value reads as the default.
  WriteSetting("Capture", "MaxDuration", "");
  EXPECT_EQ(ReadSetting("Capture", "MaxDuration", "30"), "30");
  // A settings file that cannot be read counts as one without the key.
  SetSettingsFile(home_.Path());
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount", "none"), "none");
  // While the accessor is bound to the folder this write is lost without an error, so after
  // rebinding the earlier "4" remains.
  WriteSetting("formViewParent1", "ViewCount", "5");
  SetSettingsFile(GetSettingsFileName());
  EXPECT_EQ(ReadSetting("formViewParent1", "ViewCount"), "4");
}

TEST_F(SettingsStoreTest, TheSettingsFileIsReadEvenWhileTheSharedAccessorIsBoundElsewhere) {
  WriteSetting("Stream", "MaxFrameBytes", "262144");
  const std::string other = home_.Path() + "CameraModel.txt";
  { std::ofstream(other) << "[Stream]\nMaxFrameBytes=1\n"; }
  SetSettingsFile(other);  // as a camera model update does while it reads the model file
  // ReadSetting follows the accessor's binding and sees the other file's "1"; ReadSettingsFile
  // reads the settings file itself and still sees "262144".
  EXPECT_EQ(ReadSetting("Stream", "MaxFrameBytes"), "1");
  EXPECT_EQ(ReadSettingsFile("Stream", "MaxFrameBytes"), "262144");
  EXPECT_EQ(ReadSettingsFile("stream", "MISSING", "dflt"), "dflt");
  // An empty section or an empty key gives the default.
  EXPECT_EQ(ReadSettingsFile("", "MaxFrameBytes", "dflt"), "dflt");
  EXPECT_EQ(ReadSettingsFile("Stream", "", "dflt"), "dflt");
  SetSettingsFile(GetSettingsFileName());
  // A settings file that cannot be read (here a folder in its place) reads as the defaults.
  std::filesystem::remove(GetSettingsFileName());
  std::filesystem::create_directory(GetSettingsFileName());
  EXPECT_EQ(ReadSettingsFile("Stream", "MaxFrameBytes", "dflt"), "dflt");
}

}  // namespace
}  // namespace vistrelon
