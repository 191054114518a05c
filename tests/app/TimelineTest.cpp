// The timeline window over a day of real segments (ffmpeg's H.264 written by the SegmentWriter,
// entered in the recordings index): bars and gaps where the index says, zoom, a drag past the
// edge, the day keys, a click that plays from the moment, and an export of a marked span; the
// motion events of the database on their rows and in the list, with their pictures.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/TformTimeline.h"
#include "buildpaths/BuildPaths.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecorderRoots.h"
#include "data/footage/RecordingIndex.h"
#include "engine/record/MotionThumbnail.h"
#include "services/AppSettings.h"
#include "services/WallClock.h"
#include "support/GuiTestSupport.h"
#include "support/MotionEvents.h"
#include "support/PlayTestFiles.h"

namespace vistrelon {
namespace {

constexpr std::int64_t kStart = 1765000000000;
const char* const kView = "0123456789ABCDEF0123456789ABCDEF";
const char* const kOtherView = "FEDCBA9876543210FEDCBA9876543210";

class TimelineTest : public testsupport::GuiTest {
 protected:
  // Three segments, the third after a gap. By default each row holds the whole path, as rows of
  // earlier releases do; with recorders, segment i is written under roots[i] of recorders[i] and
  // indexed relative to it.
  void Record(const std::vector<std::string>& recorders = {},
              const std::vector<std::string>& roots = {}) {
    OpenDatabase();
    const auto frames = playtest::FfmpegH264Frames(home_.Path(), 12, 10, 20);
    ASSERT_EQ(frames.size(), 120u);
    for (int i = 0; i < 3; ++i) {
      const std::int64_t start = kStart + i * 4000 + (i == 2 ? 10000 : 0);
      const std::string name = "seg" + std::to_string(i) + ".mkv";
      const std::string root = recorders.empty() ? home_.Path() : roots[i];
      std::filesystem::create_directories(root);
      const std::string path = root + name;
      const auto info = playtest::WriteSegment(path, frames, i * 40u, (i + 1) * 40u, start, 100);
      RecordingRow row;
      row.ViewGUID = kView;
      row.FilePath = recorders.empty() ? path : name;
      if (!recorders.empty()) row.Recorder = recorders[i];
      row.StartMs = info.startUtcMs;
      row.EndMs = info.endUtcMs;
      row.Frames = info.frames;
      row.Open = false;
      std::int64_t key = 0;
      std::string error;
      ASSERT_TRUE(InsertRecording(row, key, error)) << error;
    }
  }

  // One more segment of a camera: frames [from, to) of the test's H.264 from startMs.
  void AddSegment(const std::string& view, const std::string& name, std::size_t from,
                  std::size_t to, std::int64_t startMs) {
    const auto frames = playtest::FfmpegH264Frames(home_.Path(), 12, 10, 20);
    const std::string path = home_.Path() + name;
    const auto info = playtest::WriteSegment(path, frames, from, to, startMs, 100);
    RecordingRow row;
    row.ViewGUID = view;
    row.FilePath = path;
    row.StartMs = info.startUtcMs;
    row.EndMs = info.endUtcMs;
    row.Frames = info.frames;
    std::int64_t key = 0;
    std::string error;
    ASSERT_TRUE(InsertRecording(row, key, error)) << error;
  }

  void AddEvent(const std::string& view, std::int64_t start, std::int64_t end, double peak,
                const std::string& thumbnail) {
    std::string error;
    ASSERT_TRUE(testsupport::InsertEvent(view, start, end, peak, thumbnail, error)) << error;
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

// Footage of a recorder whose root this station cannot read stays on the timeline under that
// recorder's name; it is not played and not exported, and saying where the root is mounted here
// makes it play.
TEST_F(TimelineTest, FootageThisStationCannotReadShowsWhichRecorderHoldsIt) {
  const std::string north = home_.Path() + "north/", south = home_.Path() + "south-mount/";
  Record({"north", "north", "south"}, {north, north, south});
  std::string error;
  ASSERT_TRUE(PublishRecorderRoot("north", north, 1, error)) << error;
  // South's root as the south machine sees it; this station mounts it elsewhere.
  ASSERT_TRUE(PublishRecorderRoot("south", "/srv/south-root", 1, error)) << error;
  // Another camera, recorded by south alone.
  RecordingRow other;
  other.ViewGUID = kOtherView;
  other.FilePath = "Recordings/other.mkv";
  other.Recorder = "south";
  other.StartMs = kStart;
  other.EndMs = kStart + 5000;
  std::int64_t key = 0;
  ASSERT_TRUE(InsertRecording(other, key, error)) << error;

  auto* form = new TformTimeline(kStart);
  form->resize(1000, 600);
  ASSERT_TRUE(ShowActive(form));
  ASSERT_EQ(form->View()->Rows().size(), 2u);
  {
    const TimelineRow& row = form->View()->Rows()[0];
    ASSERT_EQ(row.spans.size(), 2u);
    EXPECT_EQ(row.spans[0].heldBy, "");
    EXPECT_EQ(row.spans[0].files,
              (std::vector<std::string>{north + "seg0.mkv", north + "seg1.mkv"}));
    EXPECT_EQ(row.spans[1].heldBy, "south");
    EXPECT_EQ(row.spans[1].startMs, kStart + 18000);
    // Held footage is recorded time: no gap there.
    for (const TimelineGap& g : row.gaps)
      EXPECT_FALSE(g.startMs < kStart + 19000 && g.endMs > kStart + 19000);
  }
  ASSERT_EQ(form->Players().size(), 2u);
  // Nothing of the other camera plays here: its player says who holds it.
  EXPECT_EQ(form->Players()[1]->NoteText().toStdString(),
            std::string(kOtherView) + ": recorded by south, whose files this station cannot read");

  const std::string held =
      std::string(kView) + ": recorded by south, whose files this station cannot read";
  form->PlayFrom(kStart + 19000);
  EXPECT_NE(form->NoteText().toStdString().find(held), std::string::npos)
      << form->NoteText().toStdString();
  EXPECT_EQ(form->NoteText().toStdString().find(kOtherView), std::string::npos);
  // At this moment only the other camera is held elsewhere.
  form->PlayFrom(kStart + 2000);
  EXPECT_EQ(form->NoteText().toStdString().find(held), std::string::npos);
  EXPECT_NE(form->NoteText().toStdString().find(std::string(kOtherView) + ": recorded by south"),
            std::string::npos)
      << form->NoteText().toStdString();

  // An export over it would have a hole: refused, saying why.
  form->PlayFrom(kStart + 6000);
  form->MarkStart();
  form->PlayFrom(kStart + 20000);
  form->MarkEnd();
  form->DoExport(QString::fromStdString(home_.Path() + "clip.mp4"));
  EXPECT_FALSE(form->Exporting());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0], held);
  EXPECT_FALSE(std::filesystem::exists(home_.Path() + "clip.mp4"));

  // Where this station mounts south's root: all of it plays.
  WriteSetting("Recorder", "Roots", "south=" + south);
  form->RefreshData();
  const TimelineRow& row = form->View()->Rows()[0];
  ASSERT_EQ(row.spans.size(), 2u);
  EXPECT_EQ(row.spans[1].heldBy, "");
  EXPECT_EQ(row.spans[1].files, (std::vector<std::string>{south + "seg2.mkv"}));
  TformPlayer* player = form->Players()[0];
  form->PlayFrom(kStart + 18500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->ShownUtcMs() >= kStart + 18400; }, 30000));
  form->close();
}

TEST_F(TimelineTest, ListsMotionEventsWithPicturesAndPlaysFromBeforeOne) {
  Record();
  // A real event picture as the recorder writes it (red), a missing one and one that is no JPEG.
  Image red;
  red.Allocate(64, 48);
  for (int y = 0; y < red.height; ++y)
    for (int x = 0; x < red.width; ++x) {
      std::uint8_t* p = red.Row(y) + x * 3;
      p[0] = 0, p[1] = 0, p[2] = 220;
    }
  const std::string picture = home_.Path() + "event.jpg";
  std::string error;
  ASSERT_TRUE(WriteThumbnail(red, picture, error)) << error;
  const std::string garbage = home_.Path() + "garbage.jpg";
  // A JPEG's start and then nothing of one: the decoder fails on it.
  std::ofstream(garbage, std::ios::binary) << "\xFF\xD8\xFF\xE0" << std::string(3000, 'x');
  AddEvent(kView, kStart + 9000, kStart + 10500, 12.5, picture);
  AddEvent(kView, kStart + 2000, kStart + 3000, 3, home_.Path() + "missing.jpg");
  AddEvent(kOtherView, kStart + 15000, kStart + 16000, 40, garbage);

  auto* form = new TformTimeline(kStart);
  form->resize(1200, 700);
  ASSERT_TRUE(ShowActive(form));
  TimelineView* view = form->View();
  // The other view's event gets a row of its own, without footage.
  ASSERT_EQ(view->Rows().size(), 2u);
  EXPECT_EQ(view->Rows()[0].events.size(), 2u);
  EXPECT_EQ(view->Rows()[1].camera, kOtherView);
  EXPECT_TRUE(view->Rows()[1].spans.empty());
  ASSERT_EQ(view->Rows()[1].events.size(), 1u);

  // Both cameras are chosen: all three events, by start time, each with its picture or the
  // placeholder.
  QListWidget* list = form->EventList();
  ASSERT_EQ(list->count(), 3);
  struct Entry {
    std::int64_t start;
    std::string camera;
    const char* figures;
    bool picture;
  };
  const Entry entries[] = {
      {kStart + 2000, kView, "Duration: 1 s\nLargest area: 3.0 %", false},
      {kStart + 9000, kView, "Duration: 2 s\nLargest area: 12.5 %", true},
      {kStart + 15000, kOtherView, "Duration: 1 s\nLargest area: 40.0 %", false},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QListWidgetItem* item = list->item(i);
    EXPECT_EQ(S(item->text()), LocalTimeText(entries[i].start, "%H:%M:%S") + "  " +
                                   entries[i].camera + "\n" + entries[i].figures);
    EXPECT_EQ(item->data(Qt::UserRole + 2).toBool(), entries[i].picture);
    const QImage icon = item->icon().pixmap(list->iconSize()).toImage();
    ASSERT_FALSE(icon.isNull());
    const QColor middle = icon.pixelColor(icon.width() / 2, icon.height() / 2);
    if (entries[i].picture) {
      EXPECT_GT(middle.red(), 180);
      EXPECT_LT(middle.green(), 60);
    } else {
      EXPECT_EQ(middle.red(), middle.green());  // the grey placeholder
    }
  }
  EXPECT_TRUE(dialogs_.messages.empty());

  // The other camera's name leaves the players, and its event the list.
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint(10, TimelineView::kScaleHeight + TimelineView::kRowHeight + 5));
  ASSERT_EQ(form->Players().size(), 1u);
  ASSERT_EQ(list->count(), 2);

  // A click on an entry plays its camera from five seconds before the event: the first picture
  // after the click is that moment's.
  TformPlayer* player = form->Players()[0];
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->ShownUtcMs() >= kStart; }, 30000));
  std::vector<std::int64_t> shown;
  player->onPicture = [&shown, follow = player->onPicture](std::int64_t ms) {
    shown.push_back(ms);
    follow(ms);
  };
  const std::int64_t from = kStart + 9000 - TformTimeline::kEventLeadMs;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(1)).center());
  EXPECT_EQ(S(form->NoteText()), LocalTimeText(from));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty() && shown.back() >= from; }, 30000));
  EXPECT_NEAR(static_cast<double>(shown.front()), static_cast<double>(from), 150.0);
  EXPECT_TRUE(player->IsPlaying());

  // So does a click on the event's mark over the row.
  form->PlayFrom(kStart);
  form->SetZoomMs(600000);
  EXPECT_EQ(S(form->NoteText()), LocalTimeText(kStart));
  QTest::mouseClick(view, Qt::LeftButton, {},
                    QPoint(view->XOf(kStart + 9500), TimelineView::kScaleHeight + 2));
  EXPECT_EQ(S(form->NoteText()), LocalTimeText(from));
  form->close();
}

// What ffprobe reads of an exported clip: the wall-clock times of its first and last frame and
// whether the first is a key frame.
struct Clip {
  std::int64_t firstMs = 0;
  std::int64_t lastMs = 0;
  bool firstKey = false;
  int frames = 0;
};
Clip ProbeClip(const std::string& file) {
  Clip clip;
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time",
                           "-of", "default=nw=1:nk=1", file},
                          out);
  const std::int64_t created = ParseUtcIso(out.substr(0, out.find('\n')));
  testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=pts_time,key_frame", "-of", "csv=p=0", file},
                          out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::int64_t at =
        created + static_cast<std::int64_t>(std::stod(line.substr(comma + 1)) * 1000 + 0.5);
    if (clip.frames++ == 0) {
      clip.firstMs = at;
      clip.firstKey = line.substr(0, comma) == "1";
    }
    clip.lastMs = at;
  }
  return clip;
}

// Two cameras, one with a gap: marks set by clicks (while the players play on) export, per span,
// the chosen cameras with footage there, each from the key frame at or before the start (key
// frames every 2 s) to the end; a span in the gap writes nothing and says so in local times.
TEST_F(TimelineTest, ExportsTheMarkedSpanOfEachCameraWithFootageThere) {
  Record();
  AddSegment(kOtherView, "other.mkv", 0, 40, kStart);  // kStart .. kStart + 3.9 s
  auto* form = new TformTimeline(kStart);
  form->resize(1200, 700);
  ASSERT_TRUE(ShowActive(form));
  TimelineView* view = form->View();
  ASSERT_EQ(form->Players().size(), 2u);
  struct Case {
    std::int64_t from, to;
    std::vector<std::string> cameras;
  };
  const Case cases[] = {
      {kStart + 5300, kStart + 7000, {kView}},
      {kStart + 1100, kStart + 3400, {kView, kOtherView}},
      {kStart + 9000, kStart + 16000, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    dialogs_.messages.clear();
    // Zoomed in so that a pixel is a few milliseconds; each mark is the moment clicked.
    view->SetView(c.from - 1000, c.from - 1000 + 60000);
    auto click = [&](std::int64_t ms) {
      const int x = view->XOf(ms);
      QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, TimelineView::kScaleHeight + 12));
      return view->TimeAt(x);
    };
    const std::int64_t from = click(c.from);
    // The players play on from it; the mark is the click, not the picture.
    QTest::qWait(400);
    form->MarkStart();
    view->SetView(c.to - 30000, c.to + 30000);
    const std::int64_t to = click(c.to);
    QTest::qWait(400);
    form->MarkEnd();
    EXPECT_EQ(form->MarkStartMs(), from);
    EXPECT_EQ(form->MarkEndMs(), to);
    EXPECT_EQ(form->CamerasWithFootage(from, to), c.cameras);
    const std::string clip = home_.Path() + "clip" + std::to_string(n++) + ".mp4";
    form->DoExport(QString::fromStdString(clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Exporting(); }, 60000));
    if (c.cameras.empty()) {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0], "Nothing recorded between " +
                                          LocalTimeText(from, "%H:%M:%S") + " and " +
                                          LocalTimeText(to, "%H:%M:%S"));
      EXPECT_FALSE(std::filesystem::exists(clip));
      continue;
    }
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0];
    std::string files;
    for (const std::string& camera : c.cameras) {
      SCOPED_TRACE(camera);
      const std::string file =
          c.cameras.size() == 1 ? clip : clip.substr(0, clip.size() - 4) + "-" + camera + ".mp4";
      files += (files.empty() ? "" : ", ") + file;
      const Clip probed = ProbeClip(file);
      ASSERT_GT(probed.frames, 0);
      EXPECT_TRUE(probed.firstKey);
      // The key frame at or before the start: the last one of the 2 s before it.
      EXPECT_LE(probed.firstMs, from);
      EXPECT_GT(probed.firstMs, from - 2000);
      EXPECT_EQ((probed.firstMs - kStart) % 2000, 0);
      // The last frame is the one at or before the end (frames every 100 ms).
      EXPECT_LE(probed.lastMs, to);
      EXPECT_GT(probed.lastMs, to - 100);
    }
    EXPECT_EQ(S(form->NoteText()), "Exported: " + files);
  }
  // The save dialog opens in the user's videos folder (XDG).
  const std::string videos = home_.Path() + "Clips";
  std::filesystem::create_directories(home_.Path() + "config");
  std::ofstream(home_.Path() + "config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << videos << "\"\n";
  form->PlayFrom(kStart + 1000);
  form->MarkStart();
  form->PlayFrom(kStart + 2000);
  form->MarkEnd();
  QStringList listed;
  QString folder;
  QTimer::singleShot(200, [&] {
    auto* dialog = form->findChild<QDialog*>("dlgExport");
    if (!dialog) return;
    auto* list = dialog->findChild<QListWidget*>("lstExportCameras");
    for (int i = 0; list && i < list->count(); ++i) listed << list->item(i)->text();
    QTimer::singleShot(300, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* save = qobject_cast<QFileDialog*>(w); save && save->isVisible()) {
          folder = save->directory().absolutePath();
          save->reject();
        }
    });
    dialog->accept();
  });
  form->DoExport();
  EXPECT_EQ(listed, (QStringList{kView, kOtherView}));
  EXPECT_EQ(S(folder) + "/", videos + "/");
  EXPECT_FALSE(form->Exporting());
  form->close();
}

// A click in a gap of both cameras plays both from the first footage after it, in step (the
// camera without footage there waits for its own); each player carries its camera's name; at
// 24 h a 4 s recording is a bar that shows; the zoom list says what the wheel did.
TEST_F(TimelineTest, AClickInAGapPlaysTheCamerasInStepFromTheNextFootage) {
  Record();                                                    // 0..7.9 s, 18..21.9 s
  AddSegment(kOtherView, "other.mkv", 0, 40, kStart + 12000);  // 12..15.9 s
  auto* form = new TformTimeline(kStart);
  form->resize(1200, 700);
  ASSERT_TRUE(ShowActive(form));
  TimelineView* view = form->View();
  ASSERT_EQ(form->Players().size(), 2u);
  EXPECT_EQ(S(form->Players()[0]->CameraName()), kView);
  EXPECT_EQ(S(form->Players()[1]->CameraName()), kOtherView);
  EXPECT_TRUE(form->Players()[0]->findChild<QLabel*>("lblCamera")->isVisible());

  // What the zoom list shows: a preset, or the span the wheel made.
  auto zoom = [&] {
    const QComboBox* list = form->ZoomList();
    return S(list->currentIndex() < 0 ? list->placeholderText() : list->currentText());
  };
  // At 24 h each bar is at least three pixels wide (the cursor out of the way).
  EXPECT_EQ(zoom(), "24 h");
  view->SetCursor(-1);
  const QImage shot = view->grab().toImage();
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    const int y =
        TimelineView::kScaleHeight + r * TimelineView::kRowHeight + TimelineView::kRowHeight / 2;
    int green = 0;
    for (int x = TimelineView::kNameWidth; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) == QColor(40, 150, 60)) ++green;
    EXPECT_GE(green, TimelineView::kMinBarWidth);
  }
  // The wheel zooms; the list follows, and a preset chosen is said again.
  form->SetZoomMs(600000);
  EXPECT_EQ(zoom(), "10 min");
  const QPointF at(view->XOf(kStart), 30);
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_EQ(zoom(), "8 min");
  form->SetZoomMs(3600000);
  EXPECT_EQ(zoom(), "1 h");

  // A click at 10 s: nothing of either camera; the other camera's footage at 12 s comes first.
  view->SetView(kStart - 10000, kStart + 50000);
  const int x = view->XOf(kStart + 10000);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, TimelineView::kScaleHeight + 12));
  const std::int64_t clicked = view->TimeAt(x);
  EXPECT_EQ(S(form->NoteText()), LocalTimeText(kStart + 12000) + "   Nothing recorded at " +
                                     LocalTimeText(clicked, "%H:%M:%S") + ": playing from " +
                                     LocalTimeText(kStart + 12000, "%H:%M:%S"));
  TformPlayer* mine = form->Players()[0];
  TformPlayer* other = form->Players()[1];
  ASSERT_TRUE(QTest::qWaitFor([&] { return other->ShownUtcMs() >= kStart + 12000; }, 30000));
  EXPECT_LT(other->ShownUtcMs(), kStart + 12500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return mine->Waiting(); }, 5000));
  EXPECT_EQ(S(mine->NoteText()),
            "Nothing recorded until " + LocalTimeText(kStart + 18000, "%H:%M:%S"));
  // Six seconds on, the first camera's footage begins, at the other's moment.
  ASSERT_TRUE(QTest::qWaitFor([&] { return mine->ShownUtcMs() >= kStart + 18000; }, 30000));
  EXPECT_FALSE(mine->Waiting());
  EXPECT_NEAR(static_cast<double>(mine->ShownUtcMs()), kStart + 18000.0, 150.0);
  // The other camera's footage ended at 15.9 s; its clock and the first camera's agree.
  form->close();
}

// Today's timeline grows while it is open: a segment the recorder adds shows within the refresh.
TEST_F(TimelineTest, TheOpenDayGrowsWhileTheWindowIsOpen) {
  OpenDatabase();
  const std::int64_t now = WallClockMs();
  if (now - LocalDayStartMs(now) < 120000) GTEST_SKIP() << "too close to midnight";
  AddSegment(kView, "a.mkv", 0, 40, now - 60000);
  auto* form = new TformTimeline(now);
  form->resize(1000, 600);
  ASSERT_TRUE(ShowActive(form));
  ASSERT_EQ(form->View()->Rows().size(), 1u);
  ASSERT_EQ(form->View()->Rows()[0].spans.size(), 1u);
  AddSegment(kView, "b.mkv", 40, 80, now - 30000);
  AddEvent(kView, now - 29000, now - 28000, 5, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->View()->Rows()[0].spans.size() == 2u; },
                              TformTimeline::kRefreshMs + 3000));
  EXPECT_EQ(form->View()->Rows()[0].spans[1].startMs, now - 30000);
  EXPECT_EQ(form->View()->Rows()[0].events.size(), 1u);
  EXPECT_EQ(form->EventList()->count(), 1);
  form->close();
}

// The real recorder on a motion view of the simulator's street: the event it writes is listed
// with its own picture, not the placeholder.
TEST_F(TimelineTest, TheRecordersEventPicturesShow) {
  OpenDatabase();
  testsupport::Simulator camera(
      {"--size", "640x360", "--fps", "8", "--scene", "motion", "--script", "cross=3-6"});
  WriteSetting("Recorder", "Root", home_.Path() + "rec");
  WriteSetting("Recorder", "SegmentSeconds", "60");
  const std::vector<std::string> env = {"env", "VISTRELON_HOME=" + home_.Path(),
                                        "HOME=" + home_.Path(),
                                        "XDG_CONFIG_HOME=" + home_.Path() + "config"};
  std::vector<std::string> argv = env;
  for (const std::string& a :
       {std::string(buildpaths::Cli()), std::string("add-view"), std::string("--description"),
        std::string("Street"), std::string("--host"), std::string("127.0.0.1"),
        std::string("--port"), std::to_string(camera.Port()), std::string("--path"),
        std::string("/video.mjpg"), std::string("--record"), std::string("motion"),
        std::string("--post-record"), std::string("2")})
    argv.push_back(a);
  std::string out;
  ASSERT_EQ(testsupport::RunCommand(argv, out), 0) << out;
  argv = env;
  argv.insert(argv.end(), {buildpaths::Recorder(), "--name", "rec-T"});
  {
    testsupport::ChildProcess recorder(argv);
    // The crossing and its end, then the recorder stops.
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    for (std::string line; !ended && std::chrono::steady_clock::now() < until;) {
      if (!recorder.ReadLine(line, std::chrono::milliseconds(500))) {
        std::vector<MotionEventRow> events;
        std::string error;
        ended = SelectMotionEvents("", 0, INT64_MAX, events, error) && !events.empty() &&
                events[0].EndMs > 0;
      }
    }
    ASSERT_TRUE(ended) << "no motion event ended";
    EXPECT_EQ(recorder.Stop(SIGTERM), 0);
  }
  auto* form = new TformTimeline(WallClockMs(), "Street");
  form->resize(1200, 700);
  ASSERT_TRUE(ShowActive(form));
  QListWidget* list = form->EventList();
  ASSERT_GE(list->count(), 1);
  EXPECT_TRUE(list->item(0)->data(Qt::UserRole + 2).toBool());
  const QImage icon = list->item(0)->icon().pixmap(list->iconSize()).toImage();
  const QColor middle = icon.pixelColor(icon.width() / 2, icon.height() / 2);
  EXPECT_NE(middle, QColor(160, 160, 160));
  form->close();
}

}  // namespace
}  // namespace vistrelon
