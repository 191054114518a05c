// The timeline window over a day of real segments (ffmpeg's H.264 written by the SegmentWriter,
// entered in the recordings index): bars and gaps where the index says, zoom, a drag past the
// edge, the day keys, a click that plays from the moment, and an export of a marked span.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>

#include "app/TformTimeline.h"
#include "data/RecordingIndex.h"
#include "services/WallClock.h"
#include "support/GuiTestSupport.h"
#include "support/PlayTestFiles.h"

namespace vistrelon {
namespace {

constexpr std::int64_t kStart = 1765000000000;
const char* const kView = "0123456789ABCDEF0123456789ABCDEF";

class TimelineTest : public testsupport::GuiTest {
 protected:
  void Record() {
    OpenDatabase();
    const auto frames = playtest::FfmpegH264Frames(home_.Path(), 12, 10, 20);
    ASSERT_EQ(frames.size(), 120u);
    for (int i = 0; i < 3; ++i) {
      const std::int64_t start = kStart + i * 4000 + (i == 2 ? 10000 : 0);
      const std::string path = home_.Path() + "seg" + std::to_string(i) + ".mkv";
      const auto info = playtest::WriteSegment(path, frames, i * 40u, (i + 1) * 40u, start, 100);
      RecordingRow row;
      row.ViewGUID = kView;
      row.FilePath = path;
      row.StartMs = info.startUtcMs;
      row.EndMs = info.endUtcMs;
      row.Frames = info.frames;
      row.Open = false;
      std::int64_t key = 0;
      std::string error;
      ASSERT_TRUE(InsertRecording(row, key, error)) << error;
    }
  }
};

TEST_F(TimelineTest, ShowsTheDayPlaysFromAClickAndExportsAMarkedSpan) {
  Record();
  auto* form = new TformTimeline(kStart);
  form->resize(1000, 600);
  ASSERT_TRUE(ShowActive(form));
  TimelineView* view = form->View();
  ASSERT_EQ(view->Rows().size(), 1u);
  const TimelineRow& row = view->Rows()[0];
  EXPECT_EQ(row.camera, kView);
  ASSERT_EQ(row.spans.size(), 2u);
  EXPECT_EQ(row.spans[0].startMs, kStart);
  EXPECT_EQ(row.spans[0].endMs, kStart + 7900);
  EXPECT_EQ(row.spans[0].files.size(), 2u);
  EXPECT_EQ(row.spans[1].startMs, kStart + 18000);
  ASSERT_EQ(row.gaps.size(), 3u);
  EXPECT_EQ(row.gaps[1].startMs, kStart + 7900);
  EXPECT_EQ(row.gaps[1].endMs, kStart + 18000);
  EXPECT_EQ(form->DayStart(), LocalDayStartMs(kStart));
  EXPECT_EQ(view->ViewFrom(), form->DayStart());
  ASSERT_EQ(form->Players().size(), 1u);

  // Zoomed in before any click: around the picture shown, not the middle of the day.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Players()[0]->ShownUtcMs() >= kStart; }, 30000));
  form->SetZoomMs(600000);
  EXPECT_LE(view->ViewFrom(), kStart);
  EXPECT_GE(view->ViewTo(), kStart);

  // Zoom: a preset around the moment, then the wheel (in) around the mouse.
  form->PlayFrom(kStart + 3000);
  form->SetZoomMs(600000);
  EXPECT_EQ(view->ViewTo() - view->ViewFrom(), 600000);
  const QPointF at(view->XOf(kStart + 3000), 30);
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_EQ(view->ViewTo() - view->ViewFrom(), 480000);
  EXPECT_NEAR(static_cast<double>(view->TimeAt(static_cast<int>(at.x()))),
              static_cast<double>(kStart + 3000), 1000.0);
  // A drag past the right edge moves the view along.
  const std::int64_t before = view->ViewFrom();
  const QPointF edge(view->width() - 1, 30);
  QMouseEvent drag(QEvent::MouseMove, edge, view->mapToGlobal(edge), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &drag);
  EXPECT_GT(view->ViewFrom(), before);

  // A click plays from its moment.
  form->SetZoomMs(600000);
  TformPlayer* player = form->Players()[0];
  const int x = view->XOf(kStart + 5000);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, TimelineView::kScaleHeight + 5));
  const std::int64_t clicked = view->TimeAt(x);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->ShownUtcMs() >= clicked - 100; }, 30000));
  EXPECT_TRUE(player->IsPlaying());
  // The cursor follows the picture as it plays.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->ShownUtcMs() > clicked + 200; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->Cursor() > clicked + 200; }, 30000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Cursor() > clicked + 200; }, 30000));

  // Mark and export; the note names the file, which ffprobe reads as H.264.
  form->PlayFrom(kStart + 1000);
  form->MarkStart();
  form->PlayFrom(kStart + 6000);
  form->MarkEnd();
  const std::string clip = home_.Path() + "clip.mp4";
  form->DoExport(QString::fromStdString(clip));
  EXPECT_TRUE(form->Exporting());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Exporting(); }, 60000));
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0];
  EXPECT_EQ(form->NoteText(), QString::fromStdString("Exported: " + clip));
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                           "default=nw=1:nk=1", clip},
                          out);
  EXPECT_EQ(out, "h264\n");

  // The day keys.
  const std::int64_t day = form->DayStart();
  QTest::keyClick(form, Qt::Key_PageDown);
  EXPECT_EQ(form->DayStart(), LocalDayStartMs(day + 36 * 3600000LL));
  EXPECT_TRUE(form->View()->Rows().empty());
  QTest::keyClick(form, Qt::Key_PageUp);
  EXPECT_EQ(form->DayStart(), day);
  EXPECT_EQ(form->View()->Rows().size(), 1u);
  form->close();
}

}  // namespace
}  // namespace vistrelon
