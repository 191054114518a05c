#include "services/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::ReadFile;

void WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

TEST(IniFile, ReadRules) {
  IniFile ini;
  ini.Parse(
      "orphan=before any section\n"
      "[Capture]\n"
      "MaxDuration=\n"
      "  FramesPerSecond  =  8 / 1  \n"
      ";MaxFileSize=5\n"
      "no equals sign here\n"
      "MaxFileSize=250\n"
      "maxfilesize=999\n"
      "Quoted=\"  spaced  \"\n"
      "Inner=a=b\n"
      "[capture]\n"
      "CapOneCycle=1\n"
      "[Other] trailing words\n"
      "Key=other\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Capture", "MaxDuration", "30"},  // empty value gives the default
      {"Capture", "FramesPerSecond", "8 / 1"},
      {"CAPTURE", "maxFILEsize", "250"},    // first key wins, names ignore case
      {"Capture", "CapOneCycle", "dflt"},   // a repeated section is never consulted
      {"Capture", ";MaxFileSize", "dflt"},  // comment line
      {"Capture", "Quoted", "  spaced  "},  // one pair of quotes removed, inside kept
      {"Capture", "Inner", "a=b"},          // value runs from the first "="
      {"", "orphan", "dflt"},               // lines before any section belong to none
      {"Other", "Key", "other"},
      {"Missing", "Key", "dflt"},
  };
  for (const auto& c : cases) {
    const std::string def = std::string(c.key) == "MaxDuration" ? "30" : "dflt";
    EXPECT_EQ(ini.ReadString(c.section, c.key, def), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Capture", "Other"}));
}

TEST(IniFile, WritesKeepOrderAndEveryOtherLine) {
  IniFile ini;
  ini.Parse("; settings\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  ini.WriteString("a", "X", "10");   // replaced in place, spelling of the file kept
  ini.WriteString("A", "w", "new");  // new key at the end of its section, before the blank
  ini.WriteString("C", "k", "v");    // new section at the end of the file
  ini.WriteString("B", "z", "");
  EXPECT_EQ(ini.Serialize(),
            "; settings\r\n[A]\r\nx=10\r\ny=2\r\nw=new\r\n\r\n[B]\r\nz=\r\n[C]\r\nk=v\r\n");
}

TEST(IniFile, RefusesNamesAndValuesThatWouldAddLines) {
  IniFile ini;
  ini.Parse("[A]\nx=1\n");
  EXPECT_THROW(ini.WriteString("A", "x", "1\n[Evil]\nk=v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("A", "x\r\ny", "1"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("A", "k=v", "1"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("A]\n[B", "k", "1"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("A", ";k", "1"), std::invalid_argument);
  EXPECT_EQ(ini.Serialize(), "[A]\nx=1\n");
}

TEST(IniFile, SaveReplacesAtomicallyAndKeepsPermissions) {
  testsupport::TempDir dir;
  const std::string name = dir.Path() + "s.ini";
  ASSERT_TRUE(WriteIniString(name, "S", "k", "v"));
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // a new file is private
  ::chmod(name.c_str(), 0644);
  ASSERT_TRUE(WriteIniString(name, "S", "k2", "v2"));
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadFile(name), "[S]\nk=v\nk2=v2\n");
  // No temporary file stays behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.exists();
  EXPECT_EQ(files, 1);
}

TEST(IniFile, WriteIntoAMissingFolderFailsWithoutThrowing) {
  testsupport::TempDir dir;
  WriteFile(dir.Path() + "plain", "x");
  EXPECT_FALSE(WriteIniString(dir.Path() + "plain/s.ini", "S", "k", "v"));
}

}  // namespace
}  // namespace vistrelon
