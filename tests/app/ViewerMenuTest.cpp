// The viewer window's menus as the keyboard and the eye meet them: F5 refreshes, and Configure
// View shows the layout on screen checked.
#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "app/ViewerTestSupport.h"

namespace vistrelon {
namespace {

class ViewerMenuTest : public testsupport::ViewerTest {
 protected:
  // The layouts that Configure View shows checked when it opens.
  static QList<int> CheckedLayouts(TformViewParent* viewer) {
    viewer->mnuCameraConfigureView->popup(viewer->mapToGlobal(QPoint(10, 10)));
    QList<int> checked;
    for (QAction* layout : viewer->actCameraViews)
      if (layout->isChecked()) checked << layout->data().toInt();
    viewer->mnuCameraConfigureView->close();
    return checked;
  }
};

TEST_F(ViewerMenuTest, F5ReloadsTheStoredLayout) {
  testsupport::Simulator sim;
  AddView("Camera 01", "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(2);
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->Tiles().size(), 2u);
  EXPECT_EQ(viewer->actViewRefresh->shortcut(), QKeySequence(Qt::Key_F5));
  WriteSetting("formViewParent1", "ViewCount", "4");  // changed elsewhere
  ASSERT_TRUE(ShowActive(viewer));
  QTest::keyClick(viewer, Qt::Key_F5);
  EXPECT_EQ(viewer->Tiles().size(), 4u);
}

TEST_F(ViewerMenuTest, ConfigureViewChecksTheLayoutShown) {
  testsupport::Simulator sim;
  AddView("Camera 01", "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(0);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(CheckedLayouts(viewer).isEmpty()) << "no tiles yet";
  for (const int count : {1, 4, 16, 9}) {
    for (QAction* layout : viewer->actCameraViews)
      if (layout->data().toInt() == count) layout->trigger();
    ASSERT_EQ(static_cast<int>(viewer->Tiles().size()), count);
    EXPECT_EQ(CheckedLayouts(viewer), QList<int>({count}));
  }
  // Three tiles is no layout of the list: nothing is checked.
  viewer->edtCameraShowOther->setText("3");
  viewer->mnuCameraShowOtherChange();
  ASSERT_EQ(viewer->Tiles().size(), 3u);
  EXPECT_TRUE(CheckedLayouts(viewer).isEmpty());
}

}  // namespace
}  // namespace vistrelon
