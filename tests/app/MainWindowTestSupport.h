// The main window's tests: a fresh application home whose machine store is a file of the test's
// own, and the main window shown and activated.
#pragma once

#include <memory>
#include <string>

#include "app/TformMain.h"
#include "services/RegIni.h"
#include "support/CameraViews.h"
#include "support/GuiTestSupport.h"

namespace testsupport {

class MainWindowTestBase : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    installStore_ = std::make_unique<vistrelon::RegIni>(
        vistrelon::RegIni::Mode::kRegistry, "MACHINE", home_.Path() + "etc/install.ini");
    vistrelon::TformMain::SetInstallPathStore(installStore_.get());
  }
  void TearDown() override {
    GuiTest::TearDown();
    vistrelon::TformMain::SetInstallPathStore(nullptr);
  }
  // The main window, shown and activated (the first activation loads the list).
  vistrelon::TformMain* Open() {
    auto* main = new vistrelon::TformMain;
    EXPECT_TRUE(ShowActive(main));
    return main;
  }
  // A view with a password, shown in viewer 1 unless view1 says "0"; empty protocol as a view
  // of the first release has.
  std::string AddView(const char* description, const char* enabled, const char* host,
                      const char* port, const char* path, const char* view1 = "1",
                      const char* protocol = "") {
    return SeedView([&](vistrelon::TCameraViewRec& v) {
      v = DefaultView(description, host, port, path);
      v.Protocol = protocol;
      v.Enabled = enabled;
      v.Password = "secret";
      v.DisplayInView1 = view1;
    });
  }

  std::unique_ptr<vistrelon::RegIni> installStore_;
};

}  // namespace testsupport
