// Windows placed over the work area take their frame into account: the title bar is on screen
// and the whole window fits the work area.
#include "app/TformMain.h"
#include "app/TformViewParent.h"
#include "framework/TCustomReport.h"
#include "framework/Tlform_VPE.h"
#include "support/GuiTestSupport.h"

namespace vistrelon {
namespace {

class WindowPlacementTest : public testsupport::GuiTest {
 protected:
  // Waits until the window, framed by the window system, covers the work area exactly.
  static ::testing::AssertionResult CoversWorkArea(QWidget* window) {
    QRect area;
    if (!GetWorkArea(area)) return ::testing::AssertionFailure() << "no work area";
    (void)QTest::qWaitFor([&] { return window->frameGeometry() == area; }, 3000);
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    if (frame == area && client.top() > frame.top()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
           << frame.height() << ", client " << client.x() << "," << client.y() << " "
           << client.width() << "x" << client.height() << ", work area " << area.width() << "x"
           << area.height();
  }
};

TEST_F(WindowPlacementTest,
       TheMainWindowTheViewerAndTheReportPreviewFitTheWorkAreaWithTheirFrames) {
  OpenDatabase();
  auto* main = new TformMain;
  ASSERT_TRUE(ShowActive(main));
  EXPECT_TRUE(CoversWorkArea(main)) << "main window";

  TformViewParent* viewer = ShowForm_ViewParent(main, 1);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(ShowActive(viewer));
  EXPECT_TRUE(CoversWorkArea(viewer)) << "viewer";

  auto report = std::make_unique<TCustomReport>();
  report->SetReportColumns({"A"}, {100}, {0});
  Tlform_VPE* preview = ShowForm_CustomReport(std::move(report), "T", "T", false);
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(ShowActive(preview));
  EXPECT_TRUE(CoversWorkArea(preview)) << "report preview";
}

}  // namespace
}  // namespace vistrelon
