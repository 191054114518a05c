// What the timeline shows, without a window: per camera and over a chosen period, the recorded
// spans as bars and the gaps between them, from the recorder's index of segments and from the
// tile's capture files (placed from their start time and length, and marked approximate since
// a tile's capture writes no frames while its camera is away), and the motion events of each
// camera as marks over them. Plain C++, so that it can be
// tested as a table and measured.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecordingIndex.h"

namespace vistrelon {

// A tile's capture file as the timeline needs it.
struct TileCaptureSpan {
  std::string streamName;  // the camera it shows under
  std::string path;
  std::int64_t startUtcMs = 0;
  std::int64_t durationMs = 0;
};

struct TimelineSpan {
  std::int64_t startMs = 0;  // clipped to the period
  std::int64_t endMs = 0;
  bool approximate = false;
  // The recorder whose files these are, when this station cannot read them; empty: they play.
  std::string heldBy;
  std::vector<std::string> files;  // the files it is made of, by start time
};

struct TimelineGap {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
};

// A motion event as its row shows it: the mark clipped to the period, and the event as
// recorded for the list and for playing it.
struct TimelineEvent {
  std::int64_t startMs = 0;  // the mark, clipped to the period
  std::int64_t endMs = 0;
  std::int64_t eventStartMs = 0;  // as recorded
  std::int64_t eventEndMs = 0;    // now for an event going on
  bool goingOn = false;
  double peakPercent = 0;
  std::string thumbnail;  // its picture's file; may be missing
};

struct TimelineRow {
  std::string camera;
  std::vector<TimelineSpan> spans;    // by start time, none overlapping
  std::vector<TimelineGap> gaps;      // the period's time not covered, between and around spans
  std::vector<TimelineEvent> events;  // by start time; they may overlap
};

// Files that follow one another with at most this break (beyond nothing) make one bar; a longer
// break is a gap.
inline constexpr std::int64_t kTimelineJoinMs = 1000;

// The rows over [fromMs, toMs), one per camera name, sorted by name. Segments show under the
// name viewNames gives their view (the view's key when it names none), tile captures under
// their stream name; a segment and a tile capture of one name share a row. Files outside the
// period are left out; those across its edges are cut to it. Motion events go to the row of
// their view's name like segments (a view with events and no footage still gets its row); an
// event going on reaches to nowMs. Segments whose key is in heldElsewhere are recorded but
// cannot be read here: they make bars of their own, held by their recorder, never joined with
// the ones that play.
std::vector<TimelineRow> BuildTimeline(const std::vector<RecordingRow>& segments,
                                       const std::map<std::string, std::string>& viewNames,
                                       const std::vector<TileCaptureSpan>& tileCaptures,
                                       std::int64_t fromMs, std::int64_t toMs,
                                       const std::vector<MotionEventRow>& events = {},
                                       std::int64_t nowMs = 0,
                                       const std::set<std::int64_t>& heldElsewhere = {});

}  // namespace vistrelon
