// vistrelon-cli add-view --record, views --all, recordings and recorder status, run as a user
// would against a real database whose index and status rows are written by the data layer.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <tuple>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecorderRoots.h"
#include "data/footage/RecordingIndex.h"
#include "data/registry/RecorderStatus.h"
#include "services/Utilities.h"
#include "services/WallClock.h"
#include "support/MotionEvents.h"
#include "support/PlayTestFiles.h"
#include "support/TestSupport.h"

namespace {

// 2024-03-05 14:00:00 UTC: 16:00:00 in the tool's time zone (two hours east, no summer time).
constexpr std::int64_t kT0 = 1709647200000;
constexpr std::int64_t kMinute = 60000;
constexpr const char* kZone = "TZ=XST-2";

// gtest builds a new fixture for each TEST_F, so each test has its own home_ and its own tool
// database under it.
class RecorderCommandsTest : public ::testing::Test {
 protected:
  // Runs the tool with the test's home, in the test's time zone; standard error is kept too.
  int Cli(const std::vector<std::string>& args, std::string& output) {
    // The variables are given to env as arguments, so they apply only to the child tool. Both home
    // variables point into home_, and home_.Path() is joined directly to names such as "config",
    // so it is expected to end in a separator.
    std::vector<std::string> argv = {"env", "VISTRELON_HOME=" + home_.Path(),
                                     "XDG_CONFIG_HOME=" + home_.Path() + "config", kZone,
                                     buildpaths::Cli()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Returns the tool's exit status. These tests expect 0 on success, 2 when arguments are
    // refused, and 1 when a valid command fails at run time.
    return testsupport::RunCommand(argv, output);
  }
  std::string AddView(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"add-view", "--host", "127.0.0.1"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(Cli(all, out), 0) << out;
    const auto at = out.find("(key ");
    return at == std::string::npos ? "" : out.substr(at + 5, 32);
  }
  // Writes through the data layer on the tool's database, as the recorder does.
  template <typename Body>
  void WithDatabase(Body body) {
    std::string error;
    // The database is opened under home_ "Data", where the tool looks for it. A failed ASSERT here
    // or inside a body lambda returns only from that function, not from the test.
    ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
    body();
    // Tests call Cli only after WithDatabase returns, so the data layer has been finalized before
    // the tool opens the same database.
    vistrelon::ADSFinalize();
  }
  // Inserts one closed index row. Bytes is frames times 1000, which is why 150 frames prints as
  // 150000 in the listings. The recorder defaults to nvr1.
  static void Segment(const std::string& view, const std::string& file, std::int64_t start,
                      std::int64_t end, std::int64_t frames, const std::string& recorder = "nvr1") {
    vistrelon::RecordingRow row;
    row.Recorder = recorder;
    row.ViewGUID = view;
    row.FilePath = file;
    row.StartMs = start;
    row.EndMs = end;
    row.Frames = frames;
    row.Bytes = frames * 1000;
    row.Open = false;
    std::int64_t key = 0;
    std::string error;
    EXPECT_TRUE(vistrelon::InsertRecording(row, key, error)) << error;
  }
  // Upserts one status row. The segment path is set only for the recording state. TodaySeconds of
  // 5400 prints as 1.50 hours, and TodayBytes as 123456789, on the lines the listing shows as
  // live.
  static void Status(const std::string& view, const std::string& state, const std::string& reason,
                     std::int64_t since, std::int64_t updated,
                     const std::string& recorder = "nvr1") {
    vistrelon::RecorderStatusRow row;
    row.Recorder = recorder;
    row.ViewGUID = view;
    row.State = state;
    row.Reason = reason;
    row.SinceMs = since;
    row.UpdatedMs = updated;
    row.Segment = state == vistrelon::kStateRecording ? "/rec/" + view + "/now.mkv" : "";
    row.TodaySeconds = 5400;
    row.TodayBytes = 123456789;
    std::string error;
    EXPECT_TRUE(vistrelon::UpsertRecorderStatus(row, error)) << error;
  }
  testsupport::TempDir home_;
};

TEST_F(RecorderCommandsTest, AddViewTakesTheRecordingModeAndViewsShowIt) {
  // " Continuous" has a leading space and a capital, yet it is listed as "continuous". The value
  // is trimmed and matched without regard to case.
  AddView({"--description", "Gate", "--record", " Continuous", "--keep-days", "14"});
  // With --view1 0 and --enabled 0, Attic appears only in views --all, not in the plain listing.
  AddView({"--description", "Attic", "--view1", "0", "--enabled", "0"});
  std::string out;
  ASSERT_EQ(Cli({"views"}, out), 0) << out;
  EXPECT_NE(out.find("1 view in camera viewer 1\n 1  Gate\n    http://127.0.0.1  (http)\n"
                     "    model: < ? >  stretched\n    record: continuous, kept 14 days\n"),
            std::string::npos)
      << out;
  ASSERT_EQ(Cli({"views", "--all"}, out), 0) << out;
  // rfind(x, 0) == 0 is a starts-with test. Attic was added second but is numbered 1, so --all is
  // not in the order the views were added.
  EXPECT_EQ(out.rfind("2 views in all\n 1  Attic\n", 0), 0u) << out;
  EXPECT_NE(out.find("    not enabled, in no viewer\n    record: off\n    key: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    enabled, in viewer 1\n    record: continuous, kept 14 days\n"),
            std::string::npos)
      << out;

  // Each refusal is added to an otherwise valid add-view. Each must exit 2 and print its message:
  // 100000 is one past the upper limit of 99999, and a bare --record has no value.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } refusals[] = {
      {{"--record", "always"}, "--record is continuous, motion or off, not \"always\""},
      {{"--record", ""}, "--record is continuous, motion or off"},
      {{"--keep-days", "-1"}, "--keep-days is a number of days from 0 (no limit) to 99999"},
      {{"--recorder", "two words"}, "--recorder takes a recorder's name"},
      {{"--keep-days", "100000"}, "not \"100000\""},
      {{"--keep-days", "ten"}, "not \"ten\""},
      {{"--record"}, "--record needs a value"},
  };
  for (const auto& c : refusals) {
    std::vector<std::string> args = {"add-view", "--description", "X", "--host", "h"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Cli(args, out), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  ASSERT_EQ(Cli({"views", "--all"}, out), 0);
  // After the seven refusals there are still two views, so none of the refused views was stored.
  EXPECT_EQ(out.rfind("2 views in all\n", 0), 0u) << "a refused view is not stored";
  // An unknown option to views is refused with exit status 2.
  EXPECT_EQ(Cli({"views", "--every"}, out), 2);
}

TEST_F(RecorderCommandsTest, RecordingsListsTheIndexInLocalTime) {
  const std::string gate = AddView({"--description", "Gate", "--record", "continuous"});
  // "Dup" and "dup" differ only in case. The name lookup treats them as the same name, which the
  // ambiguity refusal below relies on.
  const std::string dup1 = AddView({"--description", "Dup"});
  const std::string dup2 = AddView({"--description", "dup", "--view1", "0"});
  // This key belongs to no view, so its footage can only be named and listed by key.
  const std::string gone = "0123456789ABCDEF0123456789ABCDEF";
  const std::int64_t now = vistrelon::WallClockMs();
  WithDatabase([&] {
    Segment(gate, "/rec/gate/2024-03-05/16-00-00.mkv", kT0, kT0 + 10 * kMinute, 150);
    Segment(gate, "/rec/gate/2024-03-05/16-10-00.mkv", kT0 + 10 * kMinute, kT0 + 20 * kMinute, 151);
    Segment(dup1, "/rec/dup/2024-03-05/16-05-30.mkv", kT0 + 5 * kMinute + 30000, kT0 + 6 * kMinute,
            10, "nvr2");
    Segment(gone, "/rec/gone/2024-03-05/17-00-00.mkv", kT0 + 60 * kMinute, kT0 + 61 * kMinute, 3);
    // This segment runs from two days before now to two days after, so it overlaps today whatever
    // the date. Cases bounded by --to in March 2024 never see it.
    Segment(gate, "/rec/gate/today.mkv", now - 2 * 86400000LL, now + 2 * 86400000LL, 7);
  });
  // Expected lines are tab-separated: view name, local start, local end, frames, bytes, file and
  // recorder. kT0 prints as 16:00:00 local.
  const std::string g0 =
      "Gate\t2024-03-05 16:00:00\t2024-03-05 16:10:00\t150\t150000\t"
      "/rec/gate/2024-03-05/16-00-00.mkv\tnvr1\n";
  const std::string g1 =
      "Gate\t2024-03-05 16:10:00\t2024-03-05 16:20:00\t151\t151000\t"
      "/rec/gate/2024-03-05/16-10-00.mkv\tnvr1\n";
  const std::string d0 =
      "Dup\t2024-03-05 16:05:30\t2024-03-05 16:06:00\t10\t10000\t"
      "/rec/dup/2024-03-05/16-05-30.mkv\tnvr2\n";
  // The view is gone; its footage is listed under its key.
  const std::string x0 = gone +
                         "\t2024-03-05 17:00:00\t2024-03-05 17:01:00\t3\t3000\t"
                         "/rec/gone/2024-03-05/17-00-00.mkv\tnvr1\n";
  std::string out;
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{"--to", "2024-03-05 23:59:59"}, g0 + d0 + g1 + x0},
      {{"gate", "--to", "2024-03-05 23:59:59"}, g0 + g1},
      {{gate, "--from", "2024-03-05 16:10:00", "--to", "2024-03-05 16:10:00"}, g0 + g1},
      {{"--from", "2024-03-05 16:10:01", "--to", "2024-03-05 16:59:59"}, g1},
      {{"--from", "2024-03-05 16:06:01", "--to", "2024-03-05 16:09:59"}, g0},
      {{"--to", "2024-03-05 15:59:59"}, ""},
      {{gone, "--to", "2024-03-06 00:00:00"}, x0},
      {{"  Gate ", "--from", "00:00:00", "--to", "23:59:59"}, ""},
  };
  // The last case gives times without a date and a padded name. The test expects these to mean
  // today's date and a trimmed, case-blind match.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"recordings"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Cli(args, out), 0) << out;
    // Only the last case has both an empty expectation and five arguments. The other empty case
    // has two, so it is compared exactly.
    if (c.printed.empty() && c.args.size() == 5) {
      // Today: the segment around now, and none of March 2024.
      EXPECT_EQ(out.find("16-00-00"), std::string::npos) << out;
      EXPECT_NE(out.find("\t7\t7000\t/rec/gate/today.mkv\tnvr1\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, c.printed) << c.args[0];
    }
  }
  // With no bounds, all rows are listed: the four March rows first, then today's segment, which
  // rfind allows to follow.
  ASSERT_EQ(Cli({"recordings"}, out), 0) << out;
  EXPECT_EQ(out.rfind(g0 + d0 + g1 + x0, 0), 0u) << out;

  // Each bad case must exit 2 with its message. 2024-02-30 is refused as a date that does not
  // exist, and a "T" between date and time is refused. --from later than --to is refused here,
  // while equal bounds were accepted above.
  struct Bad {
    std::vector<std::string> args;
    std::string says;
  } bad[] = {
      {{"Dup"}, "2 views are called \"Dup\"; name one by its key:\n  "},
      {{"Nobody"}, "no view is called \"Nobody\""},
      {{"--from", "25:00:00"}, "\"25:00:00\" is not a time"},
      {{"--from", "2024-02-30 10:00:00"}, "\"2024-02-30 10:00:00\" is not a time"},
      {{"--to", "yesterday"}, "\"yesterday\" is not a time"},
      {{"--to", "2024-03-05T16:00:00"}, "is not a time"},
      {{"--from", "2024-03-05 17:00:00", "--to", "2024-03-05 16:00:00"},
       "--from is later than --to"},
      {{"--from"}, "--from needs a time"},
      {{"Gate", "Dup"}, "unexpected argument \"Dup\""},
      {{"--rescan", "Gate"}, "--rescan takes no view and no times"},
      {{"--name", "rec-A"}, "--name goes with --rescan"},
      {{"--rescan", "--name", "two words"}, "--name needs a recorder's name"},
  };
  for (const auto& c : bad) {
    std::vector<std::string> args = {"recordings"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Cli(args, out), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  // The ambiguity message lists both matching keys, so the user can name either one.
  ASSERT_EQ(Cli({"recordings", "Dup"}, out), 2);
  EXPECT_NE(out.find(dup1), std::string::npos) << out;
  EXPECT_NE(out.find(dup2), std::string::npos) << out;
}

TEST_F(RecorderCommandsTest, RecorderStatusHasOneLinePerMarkedView) {
  const std::string gate = AddView({"--description", "Gate", "--record", "continuous"});
  const std::string door = AddView({"--description", "Door", "--record", "continuous"});
  const std::string yard = AddView({"--description", "Yard", "--record", "continuous"});
  AddView({"--description", "Attic", "--record", "continuous", "--enabled", "0"});
  AddView({"--description", "Loft", "--record", "continuous", "--recorder", "north"});
  const std::string off = AddView({"--description", "Off"});
  // now serves as UpdatedMs for rows the test expects shown as current. Yard's UpdatedMs stays in
  // March 2024.
  const std::int64_t now = vistrelon::WallClockMs();
  WithDatabase([&] {
    Status(gate, vistrelon::kStateRecording, "", kT0, now);
    // The newest word counts: an older row of a recorder that gave the view up.
    Status(gate, vistrelon::kStateRefused, "401", kT0, now - 5000, "nvr0");
    Status(door, vistrelon::kStateReconnecting, "connection refused", kT0 + kMinute, now);
    Status(yard, vistrelon::kStateRecording, "", kT0, kT0 + 2 * kMinute);  // went quiet
    Status(off, vistrelon::kStateRecording, "", kT0, now);
  });
  std::string out;
  ASSERT_EQ(Cli({"recorder", "status"}, out), 0) << out;
  // Lines are sorted by view name. Off is absent because it has no recording mode, even though it
  // has a status row. Attic (not enabled) and Loft (bound to recorder north, with no row) show an
  // empty recorder and zero totals. Door's since time, kT0 plus one minute, prints as 16:01:00.
  EXPECT_EQ(out,
            "Attic\t\tnot recorded (the view is not enabled)\t\t0.00\t0\n"
            "Door\tnvr1\treconnecting (connection refused) since 2024-03-05 16:01:00\t\t1.50\t"
            "123456789\n"
            "Gate\tnvr1\trecording since 2024-03-05 16:00:00\t/rec/" +
                gate +
                "/now.mkv\t1.50\t123456789\n"
                "Loft\t\tnot recorded (only the recorder north may record it)\t\t0.00\t0\n"
                "Yard\tnvr1\tnot recorded (no word from the recorder since 2024-03-05 "
                "16:02:00)\t\t0.00\t0\n");
  // A bare "recorder", an unknown subcommand and an extra argument after status each exit 2.
  EXPECT_EQ(Cli({"recorder"}, out), 2);
  EXPECT_EQ(Cli({"recorder", "start"}, out), 2);
  EXPECT_NE(out.find("unknown recorder command \"start\""), std::string::npos) << out;
  EXPECT_EQ(Cli({"recorder", "status", "now"}, out), 2);
}

}  // namespace

// export: real segments written by the recorder's writer and listed in the index, cut to the
// times given from the key frame before, into an MP4 that ffprobe reads; bad arguments refused.
TEST_F(RecorderCommandsTest, ExportWritesTheSpanOfAViewIntoAnMp4File) {
  // The 32-character key shows that AddView found the key marker.
  const std::string gate = AddView({"--description", "Gate"});
  ASSERT_EQ(gate.size(), 32u);
  // The test relies on exactly 120 frames, which the three segments below split 40 apart.
  const auto frames = playtest::FfmpegH264Frames(home_.Path(), 12, 10, 20);
  ASSERT_EQ(frames.size(), 120u);
  WithDatabase([&] {
    for (int i = 0; i < 3; ++i) {
      const std::string path = home_.Path() + "segment" + std::to_string(i) + ".mkv";
      // Segment i gets frames 40*i to 40*(i+1) and starts at kT0 + 4000*i, so the local starts are
      // 16:00:00, 16:00:04 and 16:00:08.
      const auto info =
          playtest::WriteSegment(path, frames, i * 40u, (i + 1) * 40u, kT0 + i * 4000, 100);
      Segment(gate, path, info.startUtcMs, info.endUtcMs, info.frames);
    }
  });
  const std::string clip = home_.Path() + "clip.mp4";
  std::string out;
  ASSERT_EQ(Cli({"export", "Gate", "--from", "2024-03-05 16:00:03", "--to", "2024-03-05 16:00:10",
                 "-o", clip},
                out),
            0)
      << out;
  // The reported start is 16:00:02 although --from asked for 16:00:03, matching the key-frame cut.
  EXPECT_NE(out.find(clip + "\t2024-03-05 16:00:02\t2024-03-05 16:00:10\t81 frames\tcopied\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("100%\n"), std::string::npos) << out;
  std::string probe;
  testsupport::RunCommand(
      {"ffprobe", "-v", "error", "-show_entries",
       "format=duration:format_tags=creation_time:stream=codec_name", "-of", "default=nw=1", clip},
      probe);
  EXPECT_NE(probe.find("codec_name=h264\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration=8.1"), std::string::npos) << probe;
  // 14:00:02 UTC is the same instant as the 16:00:02 local start, because the tool's zone is two
  // hours east.
  EXPECT_NE(probe.find("TAG:creation_time=2024-03-05T14:00:02"), std::string::npos) << probe;

  // Argument errors exit 2 before any file is written. The last two exit 1: one because the target
  // is the clip already written above, one because the index has nothing at 17:00.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } refusals[] = {
      {{"export", "Gate", "--from", "16:00:00", "--to", "16:00:05"}, 2, "-o FILE.mp4 is needed"},
      {{"export", "--from", "16:00:00", "--to", "16:00:05", "-o", "x.mp4"}, 2, "which view?"},
      {{"export", "Gate", "--from", "16:00:05", "--to", "16:00:05", "-o", "x.mp4"},
       2,
       "--from is not earlier than --to"},
      {{"export", "Gate", "--from", "noon", "--to", "16:00:05", "-o", "x.mp4"},
       2,
       "\"noon\" is not a time"},
      {{"export", "Nobody", "--from", "16:00:00", "--to", "16:00:05", "-o", "x.mp4"}, 2, "Nobody"},
      {{"export", "Gate", "--from", "2024-03-05 16:00:00", "--to", "2024-03-05 16:00:05", "-o",
        clip},
       1,
       "exists"},
      {{"export", "Gate", "--from", "2024-03-05 17:00:00", "--to", "2024-03-05 17:00:05", "-o",
        home_.Path() + "later.mp4"},
       1,
       "ExportClip exception: nothing was recorded in that time"},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(Cli(r.args, out), r.status) << out;
    EXPECT_NE(out.find(r.says), std::string::npos) << out;
  }
}

// The index names a file by its recorder and its path within that recorder's root: the tool finds
// it under the root the recorder published, or where this machine's "Recorder"/"Roots" mounts
// it, and an export never leaves a hole where it cannot read one.
TEST_F(RecorderCommandsTest, RecordingsAndExportFindEachRecordersFilesUnderItsRoot) {
  const std::string gate = AddView({"--description", "Gate"});
  const auto frames = playtest::FfmpegH264Frames(home_.Path(), 12, 10, 20);
  ASSERT_EQ(frames.size(), 120u);
  // seg0 is written under north's root and seg1 under a directory that later stands in for south's
  // root. Both are indexed only by their path within the root.
  const std::string north = home_.Path() + "north/", mounted = home_.Path() + "south-here/";
  WithDatabase([&] {
    std::string error;
    for (int i = 0; i < 2; ++i) {
      const std::string root = i == 0 ? north : mounted;
      ASSERT_TRUE(vistrelon::DirectoryCreate(root + "Recordings/", error)) << error;
      const std::string name = "Recordings/seg" + std::to_string(i) + ".mkv";
      const auto info =
          playtest::WriteSegment(root + name, frames, i * 40u, (i + 1) * 40u, kT0 + i * 4000, 100);
      Segment(gate, name, info.startUtcMs, info.endUtcMs, info.frames, i == 0 ? "north" : "south");
    }
    // Only north's root is published, so at first only north's files resolve to full paths.
    ASSERT_TRUE(vistrelon::PublishRecorderRoot("north", north, 1, error)) << error;
  });
  std::string out;
  ASSERT_EQ(Cli({"recordings", "--to", "2024-03-05 23:59:59"}, out), 0) << out;
  // North's file is listed as the published root joined to the indexed path.
  EXPECT_NE(out.find("\t" + north + "Recordings/seg0.mkv\tnorth\n"), std::string::npos) << out;
  // South's root is not known here: its path within that root.
  EXPECT_NE(out.find("\tRecordings/seg1.mkv\tsouth\n"), std::string::npos) << out;

  const std::string clip = home_.Path() + "clip.mp4";
  const std::vector<std::string> span = {
      "export", "Gate", "--from", "2024-03-05 16:00:01", "--to", "2024-03-05 16:00:06", "-o", clip};
  // The export fails with status 1 and names the span that only south holds.
  EXPECT_EQ(Cli(span, out), 1) << out;
  EXPECT_NE(out.find("the footage from 2024-03-05 16:00:04 to 2024-03-05 16:00:07 was recorded "
                     "by recorder south, whose root this machine does not know"),
            std::string::npos)
      << out;
  // South is now published at /srv/south, which does not exist in this test. The root is known but
  // the file cannot be read, and the message shows the joined path.
  WithDatabase([&] {
    std::string error;
    ASSERT_TRUE(vistrelon::PublishRecorderRoot("south", "/srv/south", 1, error)) << error;
  });
  EXPECT_EQ(Cli(span, out), 1) << out;
  EXPECT_NE(out.find("was recorded by recorder south and cannot be read here: "
                     "/srv/south/Recordings/seg1.mkv"),
            std::string::npos)
      << out;
  // Neither failed export left a partial clip behind.
  EXPECT_FALSE(std::ifstream(clip).good());

  // Appending [Recorder] Roots maps south to the local directory. The export then succeeds even
  // though /srv/south is still published, so this machine's mapping wins over the published root.
  std::ofstream(home_.Path() + "~vistrelon_S.INI", std::ios::app)
      << "[Recorder]\nRoots=south=" << mounted << "\n";
  ASSERT_EQ(Cli(span, out), 0) << out;
  // The clip starts at 16:00:00, seg0's start, which is earlier than --from 16:00:01.
  EXPECT_NE(out.find(clip + "\t2024-03-05 16:00:00\t2024-03-05 16:00:06\t"), std::string::npos)
      << out;
  ASSERT_EQ(Cli({"recordings", "--to", "2024-03-05 23:59:59"}, out), 0) << out;
  EXPECT_NE(out.find("\t" + mounted + "Recordings/seg1.mkv\tsouth\n"), std::string::npos) << out;
}

TEST_F(RecorderCommandsTest, AddViewTakesTheMotionSettingsAndRefusesWrongOnes) {
  // Zones are 144 characters of 0 or 1. This value sets the first 16 and clears the rest.
  const std::string zones = std::string(16, '1') + std::string(128, '0');
  const std::string gate =
      AddView({"--description", "Gate", "--record", "motion", "--sensitivity", "8", "--min-area",
               "0.50", "--zones", zones, "--pre-record", "3", "--post-record", "20"});
  const std::string door = AddView({"--description", "Door", "--record", "MOTION"});
  std::vector<vistrelon::TCameraViewRec> views;
  WithDatabase([&] {
    std::string error;
    ASSERT_TRUE(vistrelon::SelectAllCameraViews(views, error)) << error;
  });
  ASSERT_EQ(views.size(), 2u);
  // The two views are picked by key, so the test does not depend on the order SelectAllCameraViews
  // returns.
  const auto& d = views[0].ViewGUID == door ? views[0] : views[1];
  const auto& g = views[0].ViewGUID == gate ? views[0] : views[1];
  EXPECT_EQ(g.RecordMode, "motion");
  EXPECT_EQ(g.MotionSensitivity, "8");
  // "0.50" is stored as "0.5". All these settings are stored as text.
  EXPECT_EQ(g.MotionMinArea, "0.5");
  EXPECT_EQ(g.MotionZones, zones);
  EXPECT_EQ(g.PreRecordSeconds, "3");
  EXPECT_EQ(g.PostRecordSeconds, "20");
  // The defaults.
  EXPECT_EQ(d.RecordMode, "motion");
  EXPECT_EQ(d.MotionSensitivity, "5");
  EXPECT_EQ(d.MotionMinArea, "1");
  EXPECT_EQ(d.MotionZones, "");
  EXPECT_EQ(d.PreRecordSeconds, "5");
  EXPECT_EQ(d.PostRecordSeconds, "10");

  // 0.125 is refused though it lies inside 0–100, while 0.50 was accepted. "1,5" with a comma is
  // refused too.
  struct Bad {
    std::vector<std::string> args;
    std::string says;
  } bad[] = {
      {{"--record", "sometimes"}, "--record is continuous, motion or off, not \"sometimes\""},
      {{"--sensitivity", "0"}, "--sensitivity is a whole number from 1 to 10, not \"0\""},
      {{"--sensitivity", "11"}, "--sensitivity is a whole number from 1 to 10"},
      {{"--min-area", "100.5"}, "--min-area is a per cent from 0 to 100"},
      {{"--min-area", "1,5"}, "--min-area is a per cent"},
      {{"--min-area", "0.125"}, "--min-area is a per cent"},
      {{"--zones", "0101"}, "--zones is 144 characters 0 or 1"},
      {{"--zones", std::string(143, '0') + "2"}, "--zones is 144 characters"},
      {{"--pre-record", "61"}, "--pre-record is a number of seconds from 0 to 60"},
      {{"--post-record", "-1"}, "--post-record is a number of seconds from 0 to 3600"},
      {{"--post-record"}, "--post-record needs a value"},
  };
  for (const auto& c : bad) {
    std::vector<std::string> args = {"add-view", "--host", "127.0.0.1", "--description", "Bad"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(Cli(args, out), 2) << c.args[0];
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  std::string out;
  ASSERT_EQ(Cli({"views", "--all"}, out), 0);
  // No refused view named Bad was stored.
  EXPECT_EQ(out.find("Bad"), std::string::npos) << out;
}

TEST_F(RecorderCommandsTest, EventsListsTheMotionEventsInLocalTimeToTheTenth) {
  const std::string gate = AddView({"--description", "Gate", "--record", "motion"});
  const std::string yard = AddView({"--description", "Yard", "--record", "motion"});
  WithDatabase([&] {
    // An end of 0 stands for an event still going on, which is listed with an empty end column.
    for (const auto& [view, start, end, peak, picture] :
         {std::tuple{gate, kT0 + 1234, kT0 + 15678, 12.34, "/rec/g/16-00-01.jpg"},
          std::tuple{yard, kT0 + 5 * kMinute, kT0 + 5 * kMinute + 999, 100.0, "/rec/y/a b.jpg"},
          std::tuple{gate, kT0 + 30 * kMinute + 50, std::int64_t{0}, 3.06,
                     "/rec/g/16-30-00.jpg"}}) {
      std::string error;
      EXPECT_TRUE(testsupport::InsertEvent(view, start, end, peak, picture, error)) << error;
    }
  });
  // Times print to the tenth, with the rest cut off: kT0+1234 gives 16:00:01.2 and kT0+15678 gives
  // 16:00:15.6. The peak is rounded: 12.34 gives 12.3, and 3.06 in g1 gives 3.1.
  const std::string g0 =
      "Gate\t2024-03-05 16:00:01.2\t2024-03-05 16:00:15.6\t12.3\t/rec/g/16-00-01.jpg\n";
  // kT0 + 5 minutes + 999 ms prints as 16:05:00.9, cut rather than rounded. The space in the
  // picture path is printed as it is.
  const std::string y0 =
      "Yard\t2024-03-05 16:05:00.0\t2024-03-05 16:05:00.9\t100.0\t/rec/y/a b.jpg\n";
  // Still going on: no end.
  const std::string g1 = "Gate\t2024-03-05 16:30:00.0\t\t3.1\t/rec/g/16-30-00.jpg\n";
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {{}, g0 + y0 + g1},
      {{"gate"}, g0 + g1},
      {{yard}, y0},
      {{"--from", "2024-03-05 16:00:16", "--to", "2024-03-05 16:29:59"}, y0},
      {{"--from", "2024-03-05 16:00:15"}, g0 + y0 + g1},
      {{"Gate", "--from", "2024-03-06 00:00:00"}, g1},
      {{"--to", "2024-03-05 16:00:00"}, ""},
  };
  std::string out;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"events"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Cli(args, out), 0) << out;
    EXPECT_EQ(out, c.printed) << (c.args.empty() ? "all" : c.args[0]);
  }
  // Events resolves view names as recordings does, refusing unknown views, bad times and a second
  // view with status 2.
  EXPECT_EQ(Cli({"events", "Nobody"}, out), 2);
  EXPECT_NE(out.find("no view is called \"Nobody\""), std::string::npos) << out;
  EXPECT_EQ(Cli({"events", "--from", "soon"}, out), 2);
  EXPECT_NE(out.find("\"soon\" is not a time"), std::string::npos) << out;
  EXPECT_EQ(Cli({"events", "Gate", "Yard"}, out), 2);
  EXPECT_NE(out.find("unexpected argument \"Yard\""), std::string::npos) << out;
}
