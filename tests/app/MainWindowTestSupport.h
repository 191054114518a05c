// The main window's tests: a fresh application home whose machine store is a file of the test's
// own, and the main window shown and activated.
#pragma once

#include <memory>

#include "app/TformMain.h"
#include "services/RegIni.h"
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

  std::unique_ptr<vistrelon::RegIni> installStore_;
};

}  // namespace testsupport
