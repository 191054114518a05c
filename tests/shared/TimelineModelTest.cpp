// The timeline's rows as a table: segments of the recorder's index and tile captures over a
// period, to bars and gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shared/TimelineModel.h"

using namespace vistrelon;

namespace {

// Every time in these tests is a millisecond offset added to this start, and Describe subtracts it
// again.
constexpr std::int64_t kDay = 1765000000000;  // the period's start
// One second in milliseconds; the Describe helpers divide by it, truncating, so 119,900 ms prints
// as 119.
constexpr std::int64_t kS = 1000;

// Start and end are offsets from kDay. The key defaults to 0 and the recorder to "north", and the
// file path is built from view and start so each segment names its own file.
RecordingRow Segment(const std::string& view, std::int64_t start, std::int64_t end,
                     std::int64_t key = 0, const std::string& recorder = "north") {
  RecordingRow row;
  row.Key = key;
  row.Recorder = recorder;
  row.ViewGUID = view;
  row.StartMs = kDay + start;
  row.EndMs = kDay + end;
  row.FilePath = "/rec/" + view + "/" + std::to_string(start) + ".mkv";
  return row;
}

// "camera: [start-end] [start-end~] | gaps (start-end) ..." in seconds from the period's start;
// "~" marks an approximate bar, "@name" one held by a recorder whose files cannot be read.
std::string Describe(const std::vector<TimelineRow>& rows) {
  std::string text;
  for (const TimelineRow& row : rows) {
    text += row.camera + ":";
    // Each bar ends with its file count: "/2" means two segments were joined into it.
    for (const TimelineSpan& s : row.spans)
      text += " [" + std::to_string((s.startMs - kDay) / kS) + "-" +
              std::to_string((s.endMs - kDay) / kS) + (s.approximate ? "~" : "") +
              (s.heldBy.empty() ? "" : "@" + s.heldBy) + "/" + std::to_string(s.files.size()) + "]";
    // The " |" is written even when a row has no gaps, as in "K9: [0-100/1] |".
    text += " |";
    for (const TimelineGap& g : row.gaps)
      text += " (" + std::to_string((g.startMs - kDay) / kS) + "-" +
              std::to_string((g.endMs - kDay) / kS) + ")";
    text += "\n";
  }
  return text;
}

}  // namespace

TEST(TimelineModelTest, SpansAndGapsPerCamera) {
  const std::map<std::string, std::string> names = {{"G1", "Gate"}, {"Y1", "Yard"}};
  struct Case {
    const char* what;
    std::vector<RecordingRow> segments;
    std::vector<TileCaptureSpan> tiles;
    // The period's end as an offset from kDay; the period always starts at kDay.
    std::int64_t to;
    std::string expected;
    std::set<std::int64_t> held = {};  // keys of segments this station cannot read
  };
  // Back to back: the first segment ends at 59.9 s and the next starts at 60 s, a 100 ms break, so
  // they join into [0-119/2]. A break of exactly one second (20 to 21 s) also joins, but two
  // seconds (30 to 32 s) is a gap. Segments crossing an edge are cut: -50..10 becomes 0..10. A
  // segment starting exactly at the period's end (100..120) is dropped like one wholly before it.
  // Rows are ordered by the shown name, so K9 sits between Gate and Yard.
  const std::vector<Case> cases = {
      {"nothing recorded", {}, {}, 100 * kS, ""},
      {"segments back to back make one bar; an outage is a gap",
       {Segment("G1", 0, 60 * kS - 100), Segment("G1", 60 * kS, 120 * kS - 100),
        Segment("G1", 150 * kS, 200 * kS)},
       {},
       300 * kS,
       "Gate: [0-119/2] [150-200/1] | (119-150) (200-300)\n"},
      {"a break of a second is no gap, of more is",
       {Segment("G1", 10 * kS, 20 * kS), Segment("G1", 21 * kS, 30 * kS),
        Segment("G1", 32 * kS, 40 * kS)},
       {},
       40 * kS,
       "Gate: [10-30/2] [32-40/1] | (0-10) (30-32)\n"},
      {"files across the period's edges are cut to it, those outside left out",
       {Segment("G1", -50 * kS, 10 * kS), Segment("G1", 90 * kS, 150 * kS),
        Segment("G1", -90 * kS, -60 * kS), Segment("G1", 100 * kS, 120 * kS)},
       {},
       100 * kS,
       "Gate: [0-10/1] [90-100/1] | (10-90)\n"},
      {"cameras by name; a view without a name shows its key",
       {Segment("Y1", 0, 10 * kS), Segment("G1", 5 * kS, 10 * kS), Segment("K9", 0, 100 * kS)},
       {},
       100 * kS,
       "Gate: [5-10/1] | (0-5) (10-100)\nK9: [0-100/1] |\nYard: [0-10/1] | (10-100)\n"},
      {"tile captures placed from start and length, approximate, under their stream name",
       {Segment("G1", 0, 30 * kS)},
       {{"Gate", "/cap/Sun/Gate-a.avi", kDay + 40 * kS, 20 * kS},
        {"Porch", "/cap/Sun/Porch-b.avi", kDay + 10 * kS, 5 * kS},
        {"Porch", "/cap/Sun/Porch2-a.avi", kDay + 15 * kS, 5 * kS}},
       100 * kS,
       "Gate: [0-30/1] [40-60~/1] | (30-40) (60-100)\n"
       "Porch: [10-20~/2] | (0-10) (20-100)\n"},
      {"a tile capture over a segment begins where the segment's bar ends",
       {Segment("G1", 0, 30 * kS)},
       {{"Gate", "/cap/Sun/Gate-a.avi", kDay + 20 * kS, 20 * kS}},
       40 * kS,
       "Gate: [0-30/1] [30-40~/1] |\n"},
      {"footage that cannot be read is a bar of its recorder, joined only with its own kind",
       {Segment("G1", 0, 10 * kS, 1), Segment("G1", 10 * kS, 20 * kS, 2, "south"),
        Segment("G1", 20 * kS, 30 * kS, 3, "south"), Segment("G1", 30 * kS, 40 * kS, 4),
        Segment("G1", 40 * kS, 50 * kS, 5, "east")},
       {},
       60 * kS,
       "Gate: [0-10/1] [10-30@south/2] [30-40/1] [40-50@east/1] | (50-60)\n",
       {2, 3, 5}},
      {"a span ending before it begins is dropped",
       {Segment("G1", 30 * kS, 20 * kS)},
       {},
       40 * kS,
       ""},
  };
  // In the tile cases, Porch's captures at 10+5 and 15+5 seconds meet and form one approximate bar
  // [10-20~/2]. A tile starting at 20 s under a segment ending at 30 s is cut to begin at 30. Held
  // keys 2 and 3, both "south", join into one bar, while unheld keys 1 and 4 stay apart around it.
  // A segment ending before it starts leaves no row at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No events and a now of 0 are passed here; c.held holds the keys of the footage this station
    // cannot read.
    EXPECT_EQ(Describe(BuildTimeline(c.segments, names, c.tiles, kDay, kDay + c.to, {}, 0, c.held)),
              c.expected);
  }
}

namespace {

// An end of 0 means the event is still going on, so EndMs stays 0 instead of getting kDay added.
MotionEventRow Event(const std::string& view, std::int64_t start, std::int64_t end,
                     double peak = 5) {
  MotionEventRow row;
  row.ViewGUID = view;
  row.StartMs = kDay + start;
  row.EndMs = end == 0 ? 0 : kDay + end;
  row.PeakPercent = peak;
  row.ThumbnailPath = "/rec/" + view + "/" + std::to_string(start) + ".jpg";
  return row;
}

// "camera: <start-end> ..." in seconds from the period's start, then "=start-end" as recorded
// when the mark was clipped, "+" while going on; rows without events are left out.
std::string DescribeEvents(const std::vector<TimelineRow>& rows) {
  std::string text;
  for (const TimelineRow& row : rows) {
    // Rows with bars but no events are skipped; a row with neither would still print its camera
    // name.
    if (row.events.empty() && !row.spans.empty()) continue;
    text += row.camera + ":";
    for (const TimelineEvent& e : row.events) {
      text += " <" + std::to_string((e.startMs - kDay) / kS) + "-" +
              std::to_string((e.endMs - kDay) / kS);
      // A mark clipped to the period or to now also shows its recorded range, e.g. -10..5 prints
      // as "<0-5=-10-5>".
      if (e.startMs != e.eventStartMs || e.endMs != e.eventEndMs)
        text += "=" + std::to_string((e.eventStartMs - kDay) / kS) + "-" +
                std::to_string((e.eventEndMs - kDay) / kS);
      text += std::string(e.goingOn ? "+" : "") + ">";
    }
    text += "\n";
  }
  return text;
}

}  // namespace

// Now is 90 s into the period, which is where an unfinished event's mark ends unless the period
// ends first.
TEST(TimelineModelTest, MotionEventsAsMarksOnTheRowOfTheirView) {
  const std::map<std::string, std::string> names = {{"G1", "Gate"}, {"Y1", "Yard"}};
  const std::vector<RecordingRow> segments = {Segment("G1", 0, 100 * kS)};
  const std::int64_t now = kDay + 90 * kS;
  struct Case {
    const char* what;
    std::vector<MotionEventRow> events;
    std::int64_t to;
    std::string expected;
  };
  // An event going on with the period ending at 100 s gives "<80-90+>" with no "=" part, so its
  // recorded end is now itself. With the period ending at 60 s the mark is cut to 60 while the
  // recorded end stays 90.
  const std::vector<Case> cases = {
      {"no events", {}, 100 * kS, ""},
      {"events on their view's row by start time",
       {Event("G1", 40 * kS, 45 * kS), Event("G1", 10 * kS, 20 * kS)},
       100 * kS,
       "Gate: <10-20> <40-45>\n"},
      {"events across the period's edges are clipped, those outside left out",
       {Event("G1", -10 * kS, 5 * kS), Event("G1", 95 * kS, 130 * kS),
        Event("G1", -30 * kS, -20 * kS), Event("G1", 100 * kS, 110 * kS)},
       100 * kS,
       "Gate: <0-5=-10-5> <95-100=95-130>\n"},
      {"an event going on reaches to now, and no further than the period",
       {Event("G1", 80 * kS, 0)},
       100 * kS,
       "Gate: <80-90+>\n"},
      {"an event going on past the period's end",
       {Event("G1", 50 * kS, 0)},
       60 * kS,
       "Gate: <50-60=50-90+>\n"},
      {"an event of another view, and of a view without a name, get rows of their own",
       {Event("Y1", 30 * kS, 31 * kS), Event("K9", 1 * kS, 2 * kS), Event("G1", 3 * kS, 4 * kS)},
       100 * kS,
       "Gate: <3-4>\nK9: <1-2>\nYard: <30-31>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No tile captures are passed and the held set is left at its default.
    const auto rows = BuildTimeline(segments, names, {}, kDay, kDay + c.to, c.events, now);
    EXPECT_EQ(DescribeEvents(rows), c.expected);
    // Events never change the bars.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].camera, "Gate");
    ASSERT_EQ(rows[0].spans.size(), 1u);
    // The single segment's bar ends at the earlier of its own end (100 s) and the period's end,
    // whatever events are present.
    EXPECT_EQ(rows[0].spans[0].endMs, std::min(kDay + 100 * kS, kDay + c.to));
  }
  // The list's figures come through as recorded.
  const auto rows = BuildTimeline(segments, names, {}, kDay, kDay + 100 * kS,
                                  {Event("G1", 10 * kS, 12 * kS, 37.5)}, now);
  // The peak percentage and thumbnail path reach the mark exactly as the event row gave them.
  ASSERT_EQ(rows[0].events.size(), 1u);
  EXPECT_EQ(rows[0].events[0].peakPercent, 37.5);
  EXPECT_EQ(rows[0].events[0].thumbnail, "/rec/G1/10000.jpg");
}
