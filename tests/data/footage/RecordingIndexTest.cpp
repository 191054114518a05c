// The recorder's index of segments and its status rows, on a real database file.
#include "data/footage/RecordingIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "data/camera/CameraDb.h"
#include "data/registry/RecorderStatus.h"
#include "support/CameraViews.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// An hour in milliseconds; every time in these tests is a millisecond count.
constexpr std::int64_t kHour = 3600000;
// 2024-03-05 14:00:00 UTC.
constexpr std::int64_t kT0 = 1709647200000;

class RecordingIndexTestFixture : public DataTest {
 protected:
  // Fills every column with fixed values so the round trip below can check each one, and sets
  // Clean to the opposite of Open. A failed insert is only an EXPECT, so the test goes on and the
  // returned key stays 0.
  std::int64_t Insert(const std::string& view, const std::string& file, std::int64_t start,
                      std::int64_t end, bool open = false, const std::string& recorder = "r1") {
    RecordingRow row;
    row.ViewGUID = view;
    row.FilePath = file;
    row.StartMs = start;
    row.EndMs = end;
    row.Frames = 150;
    row.Bytes = 1000;
    row.Codec = "h264";
    row.Width = 1920;
    row.Height = 1080;
    row.Open = open;
    row.Clean = !open;
    row.Recorder = recorder;
    std::int64_t key = 0;
    std::string error;
    EXPECT_TRUE(InsertRecording(row, key, error)) << error;
    return key;
  }
  // Keeps the order the rows came in, so the comparisons that use it check the order of the rows
  // as well as which ones came back.
  static std::vector<std::string> Files(const std::vector<RecordingRow>& rows) {
    std::vector<std::string> files;
    for (const auto& r : rows) files.push_back(r.FilePath);
    return files;
  }
  std::vector<std::string> Overlapping(const std::string& view, std::int64_t from,
                                       std::int64_t to) {
    std::vector<RecordingRow> rows;
    std::string error;
    EXPECT_TRUE(SelectRecordings(view, from, to, rows, error)) << error;
    return Files(rows);
  }
  const std::string gate_ = "A0000000000000000000000000000001";
  const std::string door_ = "B0000000000000000000000000000002";
};
using RecordingIndexTest = OnBackend<RecordingIndexTestFixture>;
// Each TEST_P below is instantiated through this macro with the fixture's backends.
RUN_ON_BOTH_BACKENDS(RecordingIndexTest);

TEST_P(RecordingIndexTest, RowsGoInWholeAndComeBackByViewAndTime) {
  const auto first = Insert(gate_, "/rec/gate/13-50-00.mkv", kT0 - 600000, kT0);
  Insert(gate_, "/rec/gate/14-00-00.mkv", kT0, kT0 + 600000);
  // A quote and a blank in the path must be stored and returned unchanged.
  Insert(door_, "/rec/door/it's 14-30.mkv", kT0 + kHour / 2, kT0 + kHour / 2 + 600000);
  // This open segment starts two hours after 14:00, beyond every span asked for below.
  Insert(gate_, "/rec/gate/16-00-00.mkv", kT0 + 2 * kHour, kT0 + 2 * kHour + 600000, true);
  EXPECT_GT(first, 0);

  std::vector<RecordingRow> rows;
  std::string error;
  // A span of zero length at the first segment's start finds that segment only; the 14:00 segment
  // starts 600000 ms later.
  ASSERT_TRUE(SelectRecordings(gate_, kT0 - 600000, kT0 - 600000, rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  const RecordingRow& r = rows[0];
  EXPECT_EQ(r.Key, first);
  EXPECT_EQ(r.ViewGUID, gate_);
  EXPECT_EQ(r.StartMs, kT0 - 600000);
  EXPECT_EQ(r.EndMs, kT0);
  EXPECT_EQ(r.Frames, 150);
  EXPECT_EQ(r.Bytes, 1000);
  EXPECT_EQ(r.Codec, "h264");
  EXPECT_EQ(r.Width, 1920);
  EXPECT_EQ(r.Height, 1080);
  EXPECT_FALSE(r.Open);
  EXPECT_TRUE(r.Clean);
  EXPECT_EQ(r.Recorder, "r1");

  // Each case gives a view key ("" for all views), an inclusive span and the files expected, in
  // start order.
  struct Case {
    std::string view;
    std::int64_t from, to;
    std::vector<std::string> files;
  } cases[] = {
      // Both ends count: a segment ending at 14:00 and one starting then.
      {gate_, kT0, kT0, {"/rec/gate/13-50-00.mkv", "/rec/gate/14-00-00.mkv"}},
      {gate_, kT0 + 1, kT0 + kHour, {"/rec/gate/14-00-00.mkv"}},
      {gate_, kT0 + 600001, kT0 + 2 * kHour - 1, {}},
      {"", kT0 + 1, kT0 + kHour, {"/rec/gate/14-00-00.mkv", "/rec/door/it's 14-30.mkv"}},
      // The key compares without case, as everywhere in the camera tables.
      {"b0000000000000000000000000000002", 0, kT0 * 2, {"/rec/door/it's 14-30.mkv"}},
      {"' OR 1=1 --", 0, kT0 * 2, {}},
      {door_, kT0 + kHour, kT0, {}},  // an empty span
  };
  // For the third case, from is 1 ms after the 14:00 segment ends and to is 1 ms before the open
  // one starts, so nothing overlaps. The key holding a quote and SQL text matches no row, and a
  // span whose end precedes its start returns nothing rather than failing.
  for (const auto& c : cases)
    EXPECT_EQ(Overlapping(c.view, c.from, c.to), c.files) << c.view << " " << c.from;
}

TEST_P(RecordingIndexTest, UpdateFindDeleteAndSum) {
  // An open row of r1 and a closed one of another recorder, so the byte sums below can tell
  // recorders apart.
  const auto key = Insert(gate_, "/rec/a.mkv", kT0, kT0 + 1000, true);
  Insert(door_, "/rec/b.mkv", kT0, kT0 + 1000, false, "other");
  RecordingRow row;
  bool found = false;
  std::string error;
  ASSERT_TRUE(FindRecordingByPath("r1", "/rec/a.mkv", found, row, error)) << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(row.Key, key);
  EXPECT_TRUE(row.Open);
  row.EndMs = kT0 + 600000;
  row.Frames = 9000;
  row.Bytes = 5'000'000'000;  // beyond 32 bits
  row.Open = false;
  row.Clean = true;
  // Ends the open segment: end, frames, bytes and both flags are written back under the row's key.
  ASSERT_TRUE(UpdateRecording(row, error)) << error;
  RecordingRow again;
  ASSERT_TRUE(FindRecordingByPath("r1", "/rec/a.mkv", found, again, error)) << error;
  EXPECT_EQ(again.EndMs, kT0 + 600000);
  EXPECT_EQ(again.Frames, 9000);
  EXPECT_EQ(again.Bytes, 5'000'000'000);
  EXPECT_FALSE(again.Open);
  EXPECT_TRUE(again.Clean);
  EXPECT_EQ(again.StartMs, kT0);  // not written by an update

  std::int64_t bytes = 0;
  ASSERT_TRUE(SumRecordingBytes("", bytes, error)) << error;
  // With "" the sum covers all recorders: 5'000'000'000 + 1000 = 5'000'001'000, which needs the
  // 64-bit column.
  EXPECT_EQ(bytes, 5'000'001'000);
  ASSERT_TRUE(SumRecordingBytes("other", bytes, error)) << error;
  EXPECT_EQ(bytes, 1000);

  ASSERT_TRUE(FindRecordingByPath("r1", "/rec/A.mkv", found, again, error)) << error;
  EXPECT_FALSE(found);  // paths compare with case, as the file system does

  ASSERT_TRUE(DeleteRecording(key, error)) << error;
  ASSERT_TRUE(FindRecordingByPath("r1", "/rec/a.mkv", found, again, error)) << error;
  EXPECT_FALSE(found);
  // The update now targets a key whose row was just deleted, so it must fail with the exact
  // message naming that key.
  row.Key = key;
  EXPECT_FALSE(UpdateRecording(row, error));
  EXPECT_EQ(error, "UpdateRecording exception: there is no recording " + std::to_string(key));
  // One file of a recorder is one row.
  RecordingRow twice;
  // Only view, path and recorder are set; the view differs from the existing row's, yet the same
  // path under the same recorder is refused.
  twice.ViewGUID = gate_;
  twice.FilePath = "/rec/b.mkv";
  twice.Recorder = "other";
  std::int64_t ignored = 0;
  EXPECT_FALSE(InsertRecording(twice, ignored, error));
  EXPECT_EQ(error.rfind("InsertRecording exception: ", 0), 0u) << error;
  // The word expected in the error depends on the backend, so it is taken from EngineText.
  EXPECT_NE(error.find(EngineText("UNIQUE", "duplicate key")), std::string::npos) << error;
}

TEST_P(RecordingIndexTest, PathsAreRelativeToTheRootOfTheirRecorder) {
  // The same path within two recorders' roots is two files.
  const auto north =
      Insert(gate_, "Recordings/G/2024-03-05/15-00-00.mkv", kT0, kT0 + 1, false, "north");
  // Same view, same path, another recorder: a second row with its own key.
  const auto south =
      Insert(gate_, "Recordings/G/2024-03-05/15-00-00.mkv", kT0, kT0 + 1, false, "south");
  EXPECT_GT(north, 0);
  EXPECT_GT(south, 0);
  EXPECT_NE(north, south);
  RecordingRow row;
  bool found = false;
  std::string error;
  // The recorder name matches regardless of case, and the path picks out south's row only.
  ASSERT_TRUE(
      FindRecordingByPath("SOUTH", "Recordings/G/2024-03-05/15-00-00.mkv", found, row, error))
      << error;
  ASSERT_TRUE(found);
  EXPECT_EQ(row.Key, south);

  // Whole paths of earlier releases under the recorder's root become relative to it; those of
  // other recorders, outside the root or merely sharing its first letters stay as they are.
  Insert(gate_, "/srv/rec/Recordings/G/2024-03-05/14-00-00.mkv", kT0, kT0, false, "north");
  Insert(gate_, "/srv/rec/Recordings/G/2024-03-05/13-00-00.mkv", kT0, kT0, false, "south");
  Insert(gate_, "/srv/recorded/Recordings/G/2024-03-05/12-00-00.mkv", kT0, kT0, false, "north");
  Insert(gate_, "/srv/ré c/x.mkv", kT0, kT0, false, "north");
  std::int64_t changed = 0;
  // Only the north row under /srv/rec changes; the 15-00 rows are already relative, the south row
  // belongs to another recorder and /srv/recorded only shares the root's first letters. The root's
  // separator is dropped too, so the result starts with "Recordings".
  ASSERT_TRUE(MakeRecordingPathsRelative("north", "/srv/rec", changed, error)) << error;
  EXPECT_EQ(changed, 1);
  // Name in another case and a root ending in a slash: "/srv/ré c/x.mkv" becomes "x.mkv".
  ASSERT_TRUE(MakeRecordingPathsRelative("North", "/srv/ré c/", changed, error)) << error;
  EXPECT_EQ(changed, 1);  // characters beyond ASCII are counted alike on both sides
  ASSERT_TRUE(MakeRecordingPathsRelative("north", "/srv/rec", changed, error)) << error;
  EXPECT_EQ(changed, 0);  // once is enough
  // An empty root changes no row.
  ASSERT_TRUE(MakeRecordingPathsRelative("north", "", changed, error)) << error;
  EXPECT_EQ(changed, 0);
  std::vector<RecordingRow> rows;
  // Every row here covers kT0, so one select over all views returns all six; sorting makes the
  // check independent of row order.
  ASSERT_TRUE(SelectRecordings("", kT0, kT0, rows, error)) << error;
  std::vector<std::string> paths;
  for (const auto& r : rows) paths.push_back(r.Recorder + ":" + r.FilePath);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "north:/srv/recorded/Recordings/G/2024-03-05/12-00-00.mkv",
                       "north:Recordings/G/2024-03-05/14-00-00.mkv",
                       "north:Recordings/G/2024-03-05/15-00-00.mkv",
                       "north:x.mkv",
                       "south:/srv/rec/Recordings/G/2024-03-05/13-00-00.mkv",
                       "south:Recordings/G/2024-03-05/15-00-00.mkv",
                   }));
}

TEST_P(RecordingIndexTest, OldestClosedComeFirstAcrossViewsAndNeverAnOpenOne) {
  // Inserted out of start order; the open segment is the oldest but must never be offered.
  Insert(gate_, "/rec/g3.mkv", kT0 + 3 * kHour, kT0 + 4 * kHour);
  Insert(door_, "/rec/d1.mkv", kT0 + 1 * kHour, kT0 + 2 * kHour, false, "r2");
  Insert(gate_, "/rec/g0-open.mkv", kT0, kT0 + kHour, true);
  Insert(gate_, "/rec/g2.mkv", kT0 + 2 * kHour, kT0 + 3 * kHour);
  std::vector<RecordingRow> rows;
  std::string error;
  // Across all recorders, oldest start first: d1 at +1h, g2 at +2h, g3 at +3h.
  ASSERT_TRUE(SelectOldestClosedRecordings("", 10, rows, error)) << error;
  EXPECT_EQ(Files(rows), (std::vector<std::string>{"/rec/d1.mkv", "/rec/g2.mkv", "/rec/g3.mkv"}));
  ASSERT_TRUE(SelectOldestClosedRecordings("", 2, rows, error)) << error;
  EXPECT_EQ(Files(rows), (std::vector<std::string>{"/rec/d1.mkv", "/rec/g2.mkv"}));
  // "R1" matches r1 regardless of case and leaves out d1 of r2.
  ASSERT_TRUE(SelectOldestClosedRecordings("R1", 10, rows, error)) << error;
  EXPECT_EQ(Files(rows), (std::vector<std::string>{"/rec/g2.mkv", "/rec/g3.mkv"}));
  ASSERT_TRUE(SelectOldestClosedRecordings("", 0, rows, error)) << error;
  EXPECT_TRUE(rows.empty());
}

TEST_P(RecordingIndexTest, StatusRowsReplaceEachOtherAndGoWithTheirViews) {
  // Only this view gets a record mode; the other stays unmarked for DeleteUnmarkedRecorderStatus.
  const std::string marked = testsupport::SeedView([](TCameraViewRec& v) {
    v.Description = "Gate";
    v.HostName = "h";
    v.RecordMode = "continuous";
  });
  const std::string unmarked = testsupport::SeedView([](TCameraViewRec& v) {
    v.Description = "Door";
    v.HostName = "h";
  });
  RecorderStatusRow row;
  row.Recorder = "host1";
  row.ViewGUID = marked;
  row.State = kStateReconnecting;
  row.Reason = "connection refused";
  row.SinceMs = kT0;
  row.UpdatedMs = kT0 + 5000;
  std::string error;
  ASSERT_TRUE(UpsertRecorderStatus(row, error)) << error;
  row.State = kStateRecording;
  row.Reason.clear();
  row.Segment = "/rec/x.mkv";
  row.TodaySeconds = 7200;
  row.TodayBytes = 3'000'000'000;
  // Same recorder and view as before, so this replaces the first row: the cleared reason is stored
  // empty and SinceMs stays kT0.
  ASSERT_TRUE(UpsertRecorderStatus(row, error)) << error;
  RecorderStatusRow other = row;
  other.Recorder = "host2";
  other.ViewGUID = unmarked;
  ASSERT_TRUE(UpsertRecorderStatus(other, error)) << error;
  other.ViewGUID = "C0000000000000000000000000000003";  // a view since deleted
  ASSERT_TRUE(UpsertRecorderStatus(other, error)) << error;

  std::vector<RecorderStatusRow> rows;
  ASSERT_TRUE(SelectRecorderStatus(rows, error)) << error;
  // Four upserts make three rows, since the first two share recorder and view.
  ASSERT_EQ(rows.size(), 3u);
  const auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const RecorderStatusRow& r) { return r.ViewGUID == marked; });
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(it->State, "recording");
  EXPECT_EQ(it->Reason, "");
  EXPECT_EQ(it->Segment, "/rec/x.mkv");
  EXPECT_EQ(it->SinceMs, kT0);
  EXPECT_EQ(it->TodaySeconds, 7200);
  EXPECT_EQ(it->TodayBytes, 3'000'000'000);
  // Freshness is inclusive: at exactly UpdatedMs plus kRecorderStatusFreshMs the row still counts
  // as recording, 1 ms later it does not.
  EXPECT_TRUE(IsRecordingNow(*it, kT0 + 5000 + kRecorderStatusFreshMs));
  EXPECT_FALSE(IsRecordingNow(*it, kT0 + 5001 + kRecorderStatusFreshMs));

  // Removes both host2 rows, the one of the unmarked view and the one of the deleted view, leaving
  // only the marked view's.
  ASSERT_TRUE(DeleteUnmarkedRecorderStatus(error)) << error;
  ASSERT_TRUE(SelectRecorderStatus(rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ViewGUID, marked);
  // An empty view removes every row of the recorder; host2 has none left, so one row remains.
  ASSERT_TRUE(DeleteRecorderStatus("host2", "", error)) << error;
  ASSERT_TRUE(SelectRecorderStatus(rows, error)) << error;
  EXPECT_EQ(rows.size(), 1u);
  // The recorder name matches regardless of case, so host1's last row goes.
  ASSERT_TRUE(DeleteRecorderStatus("HOST1", "", error)) << error;
  ASSERT_TRUE(SelectRecorderStatus(rows, error)) << error;
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace vistrelon
