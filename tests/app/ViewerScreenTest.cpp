// The viewer on the screen: F11 for the whole screen and back; a tile maximised by a double
// click on its picture as by its button, whose glyph tells what the next click does.
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "app/Tlframe_IPCamViewer.h"
#include "app/ViewerTestSupport.h"

namespace vistrelon {
namespace {

class ViewerScreenTest : public testsupport::ViewerTest {
 protected:
  static QImage Glyph(const QToolButton* button) { return button->icon().pixmap(16, 16).toImage(); }
};

TEST_F(ViewerScreenTest, F11ShowsTheViewerFullScreenAndBack) {
  testsupport::Simulator sim;
  AddView("Camera 01", "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(1);
  ASSERT_NE(viewer, nullptr);
  const QRect before = viewer->geometry();
  ASSERT_FALSE(viewer->isFullScreen());

  QTest::keyClick(viewer->Tiles().at(0)->pnlTitleBar, Qt::Key_F11);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isFullScreen(); }, 3000));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return viewer->geometry() == viewer->screen()->geometry(); }, 3000))
      << viewer->geometry().width() << "x" << viewer->geometry().height();
  // The tiles follow the larger area.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return viewer->Tiles().at(0)->width() == viewer->sbxViewParent->width(); }, 3000));

  // With a modifier F11 is not this window's key.
  QTest::keyClick(viewer->Tiles().at(0)->pnlTitleBar, Qt::Key_F11, Qt::ShiftModifier);
  EXPECT_TRUE(viewer->isFullScreen());

  QTest::keyClick(viewer->Tiles().at(0)->pnlTitleBar, Qt::Key_F11);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isFullScreen(); }, 3000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return viewer->geometry() == before; }, 3000))
      << viewer->geometry().x() << "," << viewer->geometry().y() << " "
      << viewer->geometry().width() << "x" << viewer->geometry().height();
}

TEST_F(ViewerScreenTest, ADoubleClickOnThePictureMaximisesTheTileAndAgainRestoresIt) {
  testsupport::Simulator sim;
  for (const char* name : {"Camera 01", "Camera 02", "Camera 03", "Camera 04"})
    AddView(name, "127.0.0.1", sim.Port());
  auto* viewer = OpenViewer(4);
  ASSERT_NE(viewer, nullptr);
  auto* tile = viewer->Tiles().at(3);
  const QRect cell = tile->geometry();
  const QRect whole(QPoint(0, 0), viewer->sbxViewParent->size());
  ASSERT_NE(cell, whole);
  const QImage maximiseGlyph = Glyph(tile->btnFormMaximize);
  EXPECT_EQ(tile->btnFormMaximize->toolTip(), "Maximize");

  struct Step {
    const char* how;
    bool maximised;
  };
  // By the picture, by the button, by the title: each toggles, the glyph follows.
  for (const Step step : {Step{"picture", true}, Step{"picture", false}, Step{"button", true},
                          Step{"title", false}}) {
    const std::string how = step.how;
    if (how == "picture")
      QTest::mouseDClick(tile->frameIPCamViewer, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    else if (how == "button")
      tile->btnFormMaximize->click();
    else
      QTest::mouseDClick(tile->lblTitleBar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(tile->Maximized(), step.maximised) << how;
    EXPECT_EQ(tile->geometry(), step.maximised ? whole : cell) << how;
    EXPECT_EQ(tile->btnFormMaximize->toolTip(), step.maximised ? "Restore" : "Maximize") << how;
    EXPECT_EQ(Glyph(tile->btnFormMaximize) == maximiseGlyph, !step.maximised) << how;
  }

  // A right double click does nothing; an arrangement ends the maximised state and its glyph.
  QTest::mouseDClick(tile->frameIPCamViewer, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_FALSE(tile->Maximized());
  tile->btnFormMaximize->click();
  ASSERT_TRUE(tile->Maximized());
  viewer->Arrange();
  EXPECT_FALSE(tile->Maximized());
  EXPECT_EQ(tile->geometry(), cell);
  EXPECT_EQ(tile->btnFormMaximize->toolTip(), "Maximize");
  EXPECT_TRUE(Glyph(tile->btnFormMaximize) == maximiseGlyph);
}

}  // namespace
}  // namespace vistrelon
