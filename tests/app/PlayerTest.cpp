// The built-in player on real recorder segments (ffmpeg's H.264 written by the SegmentWriter):
// the picture of the moment with its wall-clock time, frame steps by the arrow keys, playing by
// Space across segments and past a gap with a note, a snapshot, and a file that is no capture.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/TformPlayer.h"
#include "services/WallClock.h"
#include "support/GuiTestSupport.h"
#include "support/PlayTestFiles.h"

namespace vistrelon {
namespace {

constexpr std::int64_t kStart = 1765000000000;

class PlayerTest : public testsupport::GuiTest {
 protected:
  // Two segments of 4 s back to back, then 10 s without recording, then one more.
  std::vector<SequenceFile> Segments() {
    const auto frames = playtest::FfmpegH264Frames(home_.Path(), 12, 10, 20);
    EXPECT_EQ(frames.size(), 120u);
    std::vector<SequenceFile> files;
    for (int i = 0; i < 3 && frames.size() == 120u; ++i) {
      const std::int64_t start = kStart + i * 4000 + (i == 2 ? 10000 : 0);
      const std::string path = home_.Path() + "seg" + std::to_string(i) + ".mkv";
      const auto info = playtest::WriteSegment(path, frames, i * 40u, (i + 1) * 40u, start, 100);
      files.push_back({path, info.startUtcMs, info.endUtcMs});
    }
    return files;
  }
};

TEST_F(PlayerTest, ShowsTheMomentStepsAndPlaysAcrossSegmentsAndTheGap) {
  const auto files = Segments();
  ASSERT_EQ(files.size(), 3u);
  TformPlayer* player = ShowForm_Player(files, kStart + 3000);
  ASSERT_TRUE(ShowActive(player));
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->PicturesShown() == 1; }, 30000));
  EXPECT_EQ(player->ShownUtcMs(), kStart + 3000);
  EXPECT_EQ(player->TimeText(), QString::fromStdString(LocalTimeText(kStart + 3000)));
  EXPECT_EQ(player->ShownPicture().size(), QSize(160, 120));

  QTest::keyClick(player, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->PicturesShown() == 2; }, 30000));
  EXPECT_EQ(player->ShownUtcMs(), kStart + 3100);
  QTest::keyClick(player, Qt::Key_Left);
  QTest::keyClick(player, Qt::Key_Left);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player->PicturesShown() == 4; }, 30000));
  EXPECT_EQ(player->ShownUtcMs(), kStart + 2900);
  EXPECT_FALSE(player->IsPlaying());

  // Fast, to the end: across the segment boundary and the gap, which is noted.
  player->SetSpeed(16);
  QTest::keyClick(player, Qt::Key_Space);
  EXPECT_TRUE(player->IsPlaying());
  bool gapNoted = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        gapNoted = gapNoted || player->NoteText().contains("Nothing recorded for 10 s");
        return player->Ended();
      },
      60000));
  EXPECT_TRUE(gapNoted);
  EXPECT_EQ(player->ShownUtcMs(), kStart + 8000 + 10000 + 2000);  // the last key frame
  EXPECT_TRUE(player->NoteText().startsWith("End of the recording."))
      << player->NoteText().toStdString();
  EXPECT_FALSE(player->IsPlaying());

  player->DoSaveSnapshot();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  const std::string saved = dialogs_.messages[0];
  const auto at = saved.find(home_.Path() + "SnapShot/Player-SnapShot-");
  ASSERT_NE(at, std::string::npos) << saved;
  EXPECT_TRUE(std::filesystem::exists(saved.substr(at)));
  player->close();
}

TEST_F(PlayerTest, AFileThatIsNoCaptureIsRefused) {
  const std::string notes = home_.Path() + "notes.avi";
  std::ofstream(notes) << "not a video";
  std::string error;
  EXPECT_EQ(ShowForm_Player(notes, error), nullptr);
  EXPECT_EQ(error.rfind("PlayOpen exception: " + notes, 0), 0u) << error;
  for (auto* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TformPlayer*>(w), nullptr);
}

}  // namespace
}  // namespace vistrelon
