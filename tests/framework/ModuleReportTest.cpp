// The window layer adds Qt's libraries to the module report of the support mail.
#include "services/VersionInfo.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

TEST(ModuleReportTest, ListsTheQtLibrariesInUseWithTheVersionQtReports) {
  std::string report;
  GetModuleVersionInfoStrings(LoadedModuleFileNames(), report);
  for (const char* library : {"libQt6Core.so", "libQt6Gui.so", "libQt6Widgets.so"}) {
    const auto block = report.find(std::string("----- MODULE: ") + library);
    ASSERT_NE(block, std::string::npos) << library << "\n" << report;
    const auto next = report.find("----- ", block + 1);
    const std::string lines = report.substr(block, next - block);
    EXPECT_NE(lines.find(std::string("Product Version: ") + qVersion() + "\r\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Product Name: Qt\r\n"), std::string::npos) << lines;
  }
}

}  // namespace
}  // namespace vistrelon
