/*
 * Tests the version report: RegisterModuleVersionOf attaches version strings to the loaded library
 * that holds a given address, LoadedModuleFileNames lists the executable first, and
 * GetModuleVersionInfoStrings builds one CRLF-separated block per named file followed by a
 * platform block. GetModuleKeyValue reads a single key and wraps the inner failure message in its
 * own. The Lines helper splits a report into lines so that each one can be checked by position.
 */
#include "services/VersionInfo.h"

#include <gtest/gtest.h>

#include <math.h>
#include <algorithm>

#include "services/AppPaths.h"

namespace vistrelon {
namespace {

// Splits on "\r\n" only; a text without one gives a single line and a trailing break gives a last
// empty line; when find returns npos, end - start is huge and substr takes the rest.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

TEST(VersionInfo, ModuleBlockFormat) {
  const std::string exe = GetExeFolder() + GetExeFileName();
  // A library that is surely loaded: the maths library, registered as a layer would.
  double (*sine)(double) = &::sin;
  ASSERT_TRUE(RegisterModuleVersionOf(reinterpret_cast<const void*>(sine),
                                      {{"ProductVersion", "9.8.7"}, {"ProductName", "Maths"}}));
  const auto loaded = LoadedModuleFileNames();
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.front(), exe);
  const auto maths = std::find_if(loaded.begin(), loaded.end(), [](const std::string& f) {
    return f.find("libm.so") != std::string::npos || f.find("libm-") != std::string::npos;
  });
  ASSERT_NE(maths, loaded.end());

  std::string text;
  // The missing file becomes one exception line in place of its block, and the next file is still
  // reported.
  GetModuleVersionInfoStrings({exe, "/no/such/libmissing.so", *maths}, text);
  const auto lines = Lines(text);
  // Each block is a header, a Path line and eleven field lines, then an empty line: the executable
  // covers 0 to 13, the error 14 and 15, the maths library 16 to 29 and the platform starts at 30.
  ASSERT_GE(lines.size(), 30u);
  EXPECT_EQ(lines[0], "----- MODULE: " + GetExeFileName());
  EXPECT_EQ(lines[1], "Path: " + GetExeFolder());
  EXPECT_EQ(lines[2], std::string("Product Version: ") + VISTRELON_VERSION);
  EXPECT_EQ(lines[5], "Company Name: Halvorane");
  EXPECT_EQ(lines[12], "Comments: ");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14],
            "----- GetModuleVersionInfo exception: No such file or directory "
            "/no/such/libmissing.so");
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16].rfind("----- MODULE: libm", 0), 0u);
  EXPECT_EQ(lines[18], "Product Version: 9.8.7");
  EXPECT_EQ(lines[20], "Edition: ");
  EXPECT_EQ(lines[22], "Product Name: Maths");
  EXPECT_EQ(lines[29], "");
  EXPECT_EQ(lines[30].rfind("----- PLATFORM: Linux", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - DescribePlatform().size()), DescribePlatform());
  // The report does not begin with a line break.
  EXPECT_NE(text.front(), '\r');
}

TEST(VersionInfo, KeyValuesAndFailures) {
  std::string error, value;
  const std::string exe = GetExeFolder() + GetExeFileName();
  ASSERT_TRUE(GetModuleKeyValue(exe, "FileVersion", error, value));
  EXPECT_EQ(value, VISTRELON_VERSION);
  EXPECT_EQ(GetModuleBuild(), VISTRELON_VERSION);
  // The outer message prefixes its own function name to the inner one.
  EXPECT_FALSE(GetModuleKeyValue("/no/such/file", "FileVersion", error, value));
  EXPECT_EQ(error,
            "GetModuleKeyValue exception: GetModuleVersionInfo exception: No such file or "
            "directory");
  // The two-argument form returns an empty text on failure.
  EXPECT_EQ(GetModuleKeyValue("/no/such/file", "FileVersion"), "");
  // An empty name contributes only its separating line break.
  std::string text;
  GetModuleVersionInfoStrings({"", exe}, text);
  // The report begins with the executable's block and no empty line before it.
  EXPECT_EQ(text.rfind("----- MODULE: ", 0), 0u);
}

TEST(VersionInfo, PlatformDescription) {
  const auto lines = Lines(DescribePlatform());
  // The description is exactly two lines with no trailing break.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("PLATFORM: Linux on ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("Linux ", 0), 0u);
  EXPECT_NE(lines[1].find(", build "), std::string::npos);
}

}  // namespace
}  // namespace vistrelon
