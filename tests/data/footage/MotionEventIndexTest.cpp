// The motion events table and the views' motion columns, on a real database file.
#include "data/footage/MotionEventIndex.h"

#include <gtest/gtest.h>

#include "data/camera/CameraDb.h"
#include "support/CameraViews.h"
#include "support/DataTestSupport.h"

namespace vistrelon {
namespace {

// 2024-03-05 14:00:00 UTC.
constexpr std::int64_t kT0 = 1709647200000;
// Times are milliseconds.
constexpr std::int64_t kMinute = 60000;

class MotionEventIndexTestFixture : public DataTest {
 protected:
  // Every event gets PeakPercent 2.5; on failure the EXPECT reports it and the key comes back 0.
  std::int64_t Insert(const std::string& view, std::int64_t start, std::int64_t end,
                      const std::string& picture, const std::string& recorder = "") {
    MotionEventRow row;
    row.ViewGUID = view;
    row.StartMs = start;
    row.EndMs = end;
    row.PeakPercent = 2.5;
    row.ThumbnailPath = picture;
    row.Recorder = recorder;
    std::int64_t key = 0;
    std::string error;
    EXPECT_TRUE(InsertMotionEvent(row, key, error)) << error;
    return key;
  }
  // Returns the thumbnail paths in the order SelectMotionEvents gives its rows.
  std::vector<std::string> Pictures(const std::string& view, std::int64_t from, std::int64_t to) {
    std::vector<MotionEventRow> rows;
    std::string error;
    EXPECT_TRUE(SelectMotionEvents(view, from, to, rows, error)) << error;
    std::vector<std::string> pictures;
    for (const auto& r : rows) pictures.push_back(r.ThumbnailPath);
    return pictures;
  }
};
using MotionEventIndexTest = OnBackend<MotionEventIndexTestFixture>;
// Each test runs once per database backend.
RUN_ON_BOTH_BACKENDS(MotionEventIndexTest);

TEST_P(MotionEventIndexTest, InsertsUpdatesSelectsAndDeletesEvents) {
  // EndMs 0 marks an event still going on.
  const std::int64_t a = Insert("VIEWA", kT0, 0, "/a/1.jpg");
  const std::int64_t b = Insert("VIEWB", kT0 + kMinute, kT0 + 2 * kMinute, "/b/1.jpg", "nvr2");
  const std::int64_t c =
      Insert("viewa", kT0 + 10 * kMinute, kT0 + 11 * kMinute, "/a/2.jpg", "nvr1");
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);

  // An event going on reaches to any later time; the key compares without case.
  EXPECT_EQ(Pictures("", kT0, kT0 + 60 * kMinute),
            (std::vector<std::string>{"/a/1.jpg", "/b/1.jpg", "/a/2.jpg"}));
  // Minutes 3 to 4 hold only event a, which is going on; event c starts at minute 10.
  EXPECT_EQ(Pictures("VIEWA", kT0 + 3 * kMinute, kT0 + 4 * kMinute),
            (std::vector<std::string>{"/a/1.jpg"}));
  // The window touching b's end at exactly minute 2 still finds it: the bounds are inclusive.
  EXPECT_EQ(Pictures("VIEWB", kT0 + 2 * kMinute, kT0 + 2 * kMinute),
            (std::vector<std::string>{"/b/1.jpg"}));
  // One millisecond past b's end finds nothing.
  EXPECT_TRUE(Pictures("VIEWB", kT0 + 2 * kMinute + 1, kT0 + 60 * kMinute).empty());

  // Only Key and the ending fields are set; the view and start stay as stored, as the checks below
  // show.
  MotionEventRow end;
  end.Key = a;
  end.EndMs = kT0 + 30000;
  end.PeakPercent = 17.25;
  end.ThumbnailPath = "/a/1-peak.jpg";
  std::string error;
  ASSERT_TRUE(UpdateMotionEvent(end, error)) << error;
  std::vector<MotionEventRow> rows;
  ASSERT_TRUE(SelectMotionEvents("VIEWA", kT0, kT0, rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Key, a);
  EXPECT_EQ(rows[0].StartMs, kT0);
  EXPECT_EQ(rows[0].EndMs, kT0 + 30000);
  EXPECT_DOUBLE_EQ(rows[0].PeakPercent, 17.25);
  EXPECT_EQ(rows[0].ThumbnailPath, "/a/1-peak.jpg");
  // Ended at 30 seconds, a no longer reaches minutes 3 to 4.
  EXPECT_TRUE(Pictures("VIEWA", kT0 + 3 * kMinute, kT0 + 4 * kMinute).empty());

  // An unknown key fails with a message naming it.
  end.Key = 999999;
  EXPECT_FALSE(UpdateMotionEvent(end, error));
  EXPECT_EQ(error, "UpdateMotionEvent exception: there is no motion event 999999");

  // Of one view, of one recorder, ended before the time; one going on is kept.
  const std::int64_t going = Insert("VIEWA", kT0 - kMinute, 0, "/a/0.jpg");
  EXPECT_GT(going, 0);
  std::vector<std::string> deleted;
  // Deletes VIEWA events ended before minute 11: a (ended at 30 s) goes, c ending exactly at
  // minute 11 stays, and the returned list holds the deleted thumbnails.
  ASSERT_TRUE(DeleteMotionEvents("VIEWA", kT0 + 11 * kMinute, "", deleted, error)) << error;
  EXPECT_EQ(deleted, (std::vector<std::string>{"/a/1-peak.jpg"}));
  // An empty view means any view; only nvr1's events are deleted.
  ASSERT_TRUE(DeleteMotionEvents("", kT0 + 60 * kMinute, "nvr1", deleted, error)) << error;
  EXPECT_EQ(deleted, (std::vector<std::string>{"/a/2.jpg"}));
  EXPECT_EQ(Pictures("", kT0 - 60 * kMinute, kT0 + 60 * kMinute),
            (std::vector<std::string>{"/a/0.jpg", "/b/1.jpg"}));
  // Every ended event goes; the one still going on stays.
  ASSERT_TRUE(DeleteMotionEvents("", kT0 + 60 * kMinute, "", deleted, error)) << error;
  EXPECT_EQ(deleted, (std::vector<std::string>{"/b/1.jpg"}));
  EXPECT_EQ(Pictures("", kT0 - 60 * kMinute, kT0 + 60 * kMinute),
            (std::vector<std::string>{"/a/0.jpg"}));
}

// Pictures of an earlier release hold the whole path; the recorder's own become relative to its
// root, as its segments do.
TEST_P(MotionEventIndexTest, PicturesUnderTheRecordersRootBecomeRelativeToIt) {
  // Only nvr1's picture under the root changes: nvr2's same path and nvr1's empty path stay as
  // they are.
  Insert("VIEWA", kT0, kT0 + 1, "/srv/rec/Recordings/VIEWA/Events/2024-03-05/16-00-00.jpg", "nvr1");
  Insert("VIEWA", kT0 + 2, kT0 + 3, "/srv/rec/Recordings/VIEWA/Events/2024-03-05/16-00-01.jpg",
         "nvr2");
  Insert("VIEWA", kT0 + 4, kT0 + 5, "", "nvr1");
  std::int64_t changed = 0;
  std::string error;
  // The root has a trailing slash, yet the stored text loses the root with its slash.
  ASSERT_TRUE(MakeThumbnailPathsRelative("nvr1", "/srv/rec/", changed, error)) << error;
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(
      Pictures("", kT0, kT0 + 5),
      (std::vector<std::string>{"Recordings/VIEWA/Events/2024-03-05/16-00-00.jpg",
                                "/srv/rec/Recordings/VIEWA/Events/2024-03-05/16-00-01.jpg", ""}));
}

TEST_P(MotionEventIndexTest, AFailureSaysWhichOperation) {
  // Without the table each call fails, and its error begins with its own name.
  Exec("DROP TABLE \"CA_MOTION_EVENT\"");
  std::string error;
  std::int64_t key = 0;
  EXPECT_FALSE(InsertMotionEvent(MotionEventRow{}, key, error));
  EXPECT_EQ(error.rfind("InsertMotionEvent exception: ", 0), 0u) << error;
  std::vector<MotionEventRow> rows;
  EXPECT_FALSE(SelectMotionEvents("", 0, 1, rows, error));
  EXPECT_EQ(error.rfind("SelectMotionEvents exception: ", 0), 0u) << error;
  std::vector<std::string> pictures;
  EXPECT_FALSE(DeleteMotionEvents("", 1, "", pictures, error));
  EXPECT_EQ(error.rfind("DeleteMotionEvents exception: ", 0), 0u) << error;
}

// Stored motion settings out of range or unreadable read back as the defaults: sensitivity 5,
// minimum area 1, no zones, pre-record 5, post-record 10.
TEST_P(MotionEventIndexTest, ViewMotionColumnsReadBackNormalized) {
  // 144 zone characters, one of them 1.
  const std::string zones = std::string(143, '0') + "1";
  struct Case {
    const char* sensitivity;
    const char* minArea;
    std::string zones;
    const char* pre;
    const char* post;
    // As read back.
    const char* wantSensitivity;
    const char* wantMinArea;
    std::string wantZones;
    const char* wantPre;
    const char* wantPost;
  } cases[] = {
      {"7", "2.5", zones, "0", "3600", "7", "2.5", zones, "0", "3600"},
      {"", "", "", "", "", "5", "1", "", "5", "10"},
      {"0", "101", std::string(144, '0'), "61", "3601", "5", "1", "", "5", "10"},
      {"x", "-1", "01", "-3", "1e3", "5", "1", "", "5", "10"},
      {"10", "0.05", std::string(144, '2'), "60", "0", "10", "0.05", "", "60", "0"},
  };
  // Each case seeds one view and deletes it again, so the select sees exactly one.
  for (const auto& c : cases) {
    const std::string key = testsupport::SeedView(
        [&](TCameraViewRec& v) { v = testsupport::DefaultView("Cam", "host", "80"); });
    // Stored as a user of another release might have left them.
    Exec(ADS_FormatSQL(
        "UPDATE \"CA_VIEW\" SET MotionSensitivity = %s, MotionMinArea = %s, MotionZones = %s, "
        "PreRecordSeconds = %s, PostRecordSeconds = %s WHERE ViewGUID = %s",
        {std::string(c.sensitivity), std::string(c.minArea), c.zones, std::string(c.pre),
         std::string(c.post), key}));
    std::vector<TCameraViewRec> views;
    std::string error;
    ASSERT_TRUE(SelectAllCameraViews(views, error)) << error;
    ASSERT_EQ(views.size(), 1u);
    const TCameraViewRec& v = views[0];
    EXPECT_EQ(v.MotionSensitivity, c.wantSensitivity) << c.sensitivity;
    EXPECT_EQ(v.MotionMinArea, c.wantMinArea) << c.minArea;
    EXPECT_EQ(v.MotionZones, c.wantZones);
    EXPECT_EQ(v.PreRecordSeconds, c.wantPre) << c.pre;
    EXPECT_EQ(v.PostRecordSeconds, c.wantPost) << c.post;
    ASSERT_TRUE(Exec_CA_VIEW_Del_URL(key, error)) << error;
  }
  EXPECT_DOUBLE_EQ(MotionMinAreaOf("0.05"), 0.05);
  EXPECT_DOUBLE_EQ(MotionMinAreaOf("12"), 12.0);
  EXPECT_DOUBLE_EQ(MotionMinAreaOf("nonsense"), 1.0);
  EXPECT_EQ(MotionSensitivityOf("3"), 3);
  // 99 lies past the highest kept pre-record of 60, so the default 5 is returned.
  EXPECT_EQ(PreRecordSecondsOf("99"), 5);
  EXPECT_EQ(PostRecordSecondsOf("25"), 25);
  std::string mode;
  // The mode is trimmed and lowercased.
  ASSERT_TRUE(ParseRecordMode(" Motion ", mode));
  EXPECT_EQ(mode, "motion");
}

}  // namespace
}  // namespace vistrelon
