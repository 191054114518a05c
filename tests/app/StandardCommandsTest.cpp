// Which standard commands each command window keeps: the others are hidden and disabled, menu
// headings included.
#include <QAction>
#include <string>
#include <vector>

#include "app/TformPlayAVIFile.h"
#include "app/TformViewParent.h"
#include "framework/Tlform_VPE.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class StandardCommandsTest : public testsupport::GuiTest {
 protected:
  // The standard commands that are visible, each with "-" when disabled.
  static std::vector<std::string> Kept(const Tlform_CXToolbar& window) {
    std::vector<std::string> kept;
    for (QAction* action : window.StandardActions()) {
      const std::string name = action->objectName().toStdString();
      // A hidden action is never listed, but it must also be disabled: the EXPECT_FALSE below
      // fails otherwise, so every call to Kept checks that rule as well.
      if (action->isVisible())
        kept.push_back(name + (action->isEnabled() ? "" : "-"));
      else
        EXPECT_FALSE(action->isEnabled()) << name;
    }
    // The order follows StandardActions(), so the expected vectors in the tests must list names in
    // that same order.
    return kept;
  }
};

// A window that names what it keeps.
class Keeper : public Tlform_CXToolbar {
 public:
  using Tlform_CXToolbar::KeepOnly;
};

TEST_F(StandardCommandsTest, KeepOnlyHidesAndDisablesEverythingElse) {
  Keeper window;
  // A fresh window has 34 standard commands, and all 34 are visible (enabled or not), since Kept
  // lists every visible one.
  EXPECT_EQ(window.StandardActions().size(), 34u);
  EXPECT_EQ(Kept(window).size(), 34u);
  // The menu headings actView and actWindow are kept along with their commands; each of the other
  // 30 must end up hidden and disabled.
  window.KeepOnly({window.actView, window.actViewRefresh, window.actWindow, window.actWindowClose});
  EXPECT_EQ(Kept(window),
            (std::vector<std::string>{"actView", "actViewRefresh", "actWindow", "actWindowClose"}));
  // An empty list leaves nothing visible, the headings included.
  window.KeepOnly({});
  EXPECT_TRUE(Kept(window).empty());
}

TEST_F(StandardCommandsTest, EachWindowKeepsItsOwnCommands) {
  OpenDatabase();
  TformViewParent viewer;
  // In the viewer, actWindowGoto stays visible but disabled, hence its trailing "-".
  EXPECT_EQ(Kept(viewer),
            (std::vector<std::string>{"actView", "actViewShowToolBar", "actViewRefresh",
                                      "actWindow", "actWindowGoto-", "actWindowClose"}));
  TformPlayAVIFile footage;
  EXPECT_EQ(Kept(footage),
            (std::vector<std::string>{"actView", "actViewShowToolBar", "actViewShowStatusBar",
                                      "actViewRefresh", "actPrint", "actPrintPrintListing",
                                      "actWindow", "actWindowGoto", "actWindowClose"}));
  Tlform_VPE preview;
  EXPECT_EQ(Kept(preview),
            (std::vector<std::string>{"actView", "actViewShowToolBar", "actViewShowStatusBar",
                                      "actPrint", "actPrintPrintContents", "actWindow",
                                      "actWindowGoto", "actWindowClose"}));
}

}  // namespace
}  // namespace vistrelon
