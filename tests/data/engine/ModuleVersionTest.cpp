// The module report names the libraries the program really runs with, and their versions as
// the libraries themselves report them.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "data/engine/AdsDatabase.h"
#include "services/VersionInfo.h"

namespace vistrelon {
namespace {

TEST(ModuleVersion, LibrariesInUseReportTheirRunTimeVersions) {
  // Make sure both libraries are in use: one statement and one version call.
  EXPECT_FALSE(ADS_FormatSQL("%s", {std::string("x")}).empty());
  const std::string sqliteVersion = ::sqlite3_libversion();
  const std::string curlText = ::curl_version();  // "libcurl/7.88.1 ..."
  const std::string curlVersion = curlText.substr(8, curlText.find(' ') - 8);

  const auto files = LoadedModuleFileNames();
  const auto find = [&](const char* prefix) {
    return std::find_if(files.begin(), files.end(), [&](const std::string& f) {
      return f.substr(f.find_last_of('/') + 1).rfind(prefix, 0) == 0;
    });
  };
  const auto sqlite = find("libsqlite3");
  const auto curl = find("libcurl");
  ASSERT_NE(sqlite, files.end());
  ASSERT_NE(curl, files.end());
  std::string text;
  GetModuleVersionInfoStrings({*sqlite, *curl}, text);
  EXPECT_NE(text.find("Product Version: " + sqliteVersion + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Product Name: SQLite\r\n"), std::string::npos);
  EXPECT_NE(text.find("Product Version: " + curlVersion + "\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vistrelon
