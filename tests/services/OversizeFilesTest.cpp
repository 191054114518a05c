// Settings, translation and language-choice files above the size limit are not read: the
// defaults apply and the error log says why, once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "services/ErrorLog.h"
#include "services/IniFile.h"
#include "services/Language.h"
#include "services/RegIni.h"
#include "services/SettingsStore.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

// Each test points VISTRELON_HOME and XDG_CONFIG_HOME at its own folder and restarts the settings
// and language modules, so nothing read before is still cached.
class OversizeFilesTest : public ::testing::Test {
 protected:
  // The environment is set before the Initialize calls so that they resolve their file names
  // inside the new home.
  void SetUp() override {
    ::setenv("VISTRELON_HOME", home_.Path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.Path() + "config").c_str(), 1);
    testsupport::ClearErrorLog();
    TPSysToolsFinalize();
    TPSysToolsInitialize();
    LanguageFinalize();
    LanguageInitialize();
  }
  // The language module is restarted here so that a choice read during the test does not carry
  // over.
  void TearDown() override {
    TPSysToolsFinalize();
    LanguageFinalize();
    LanguageInitialize();
  }
  // The text followed by comment lines up to exactly `size` bytes.
  static void WriteOfSize(const std::string& file, const std::string& text, std::uintmax_t size) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    // size must be at least text.size(); otherwise the unsigned subtraction wraps round to a huge
    // count.
    std::uintmax_t left = size - text.size();
    const std::string line = ";" + std::string(1022, 'x') + "\n";
    while (left >= line.size()) {
      out << line;
      left -= line.size();
    }
    // The remainder is written as blank lines, so the file ends at exactly size bytes.
    out << std::string(left, '\n');
  }
  static std::string Log() { return testsupport::ReadFile(GetErrorLogName()); }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one past each hit, so overlapping matches are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  testsupport::TempDir home_;
};

// For each kind of file, a file of exactly the limit is read and logs nothing. One byte more gives
// the fallback and a log entry naming the file and its size, and the file itself is left as it
// was.
TEST_F(OversizeFilesTest, FilesAboveTheLimitGiveTheDefaultsAndOneLogEntry) {
  struct Case {
    const char* name;
    std::string file;
    std::string text;  // what the file would set
    std::function<std::string()> read;
    std::string value;  // read from a file at the limit
    std::string fallback;
    std::string logged;
  } cases[] = {
      {"settings", GetSettingsFileName(), "[Capture]\nMaxDuration=45\n",
       [] {
         std::string error, value;
         EXPECT_TRUE(
             Reg_GetKeyValue(SettingsIni(), "", "Capture", "30", error, value, "MaxDuration"));
         return value;
       },
       "45", "30", "The settings were not read, the defaults apply: the file "},
      {"translations", home_.Path() + "big.LNG", "~SYSTEM\\FR=Syst\xE8me\n",
       [&] {
         LoadLanguageFile(home_.Path() + "big.LNG");
         SetCurrentLanguage("FR", false);
         return Translate("~SYSTEM");
       },
       "Syst\xC3\xA8me", "System", "The translations were not read, English applies: the file "},
      {"language choice", GetLanguageProfileFileName(), "[~vistrelon]\nLANG_CURRENT=IT\n",
       [] {
         // Restarting the language module is what makes it read the profile file again.
         LanguageFinalize();
         LanguageInitialize();
         return GetCurrentLanguage();
       },
       "IT", "EN", "The language choice was not read, English applies: the file "},
  };
  for (const auto& c : cases) {
    // The limit is 16777216 bytes, as the logged message checked below states.
    WriteOfSize(c.file, c.text, kMaxSettingsFileBytes);
    EXPECT_EQ(c.read(), c.value) << c.name << " at the limit";
    EXPECT_EQ(Log().find(c.logged), std::string::npos) << c.name;
    WriteOfSize(c.file, c.text, kMaxSettingsFileBytes + 1);
    EXPECT_EQ(c.read(), c.fallback) << c.name << " above the limit";
    // The file above the limit is neither rewritten nor truncated.
    EXPECT_EQ(std::filesystem::file_size(c.file), kMaxSettingsFileBytes + 1) << c.name;
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged + c.file + " holds 16777217 bytes, more than the 16777216 bytes"),
              std::string::npos)
        << c.name << "\n"
        << log;
  }
  // A settings file that stays too large is reported once, however often it is read; a write
  // leaves it as it was.
  std::string error, value;
  // Counting before and after shows that setting the same file again and reading three times adds
  // no further entry.
  const std::size_t before = Count(Log(), "The settings were not read");
  SetSettingsFile(GetSettingsFileName());
  for (int i = 0; i < 3; ++i)
    Reg_GetKeyValue(SettingsIni(), "", "Capture", "30", error, value, "MaxDuration");
  EXPECT_EQ(Count(Log(), "The settings were not read"), before);
  // The write is refused and the file keeps its oversize length, so it is not replaced by the
  // defaults.
  EXPECT_FALSE(Reg_WriteKeyValue(SettingsIni(), "", "Capture", error, "50", "MaxDuration"));
  EXPECT_EQ(std::filesystem::file_size(GetSettingsFileName()), kMaxSettingsFileBytes + 1);
}

}  // namespace
}  // namespace vistrelon
