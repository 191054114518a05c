/*
 * Turns segment rows, tile capture files and motion events into one timeline row per camera name.
 * All inputs are first gathered as pieces and marks keyed by name, and a std::map keeps the rows
 * sorted by name. Each row's pieces are then sorted, joined into bars, and the uncovered time
 * becomes gaps.
 */
#include "shared/TimelineModel.h"

#include <algorithm>
#include <tuple>

namespace vistrelon {

namespace {

// One file before joining: its own unclipped times, its kind, and its holder.
struct Piece {
  std::int64_t start;
  std::int64_t end;
  bool approximate;
  std::string heldBy;
  std::string path;
};

}  // namespace

std::vector<TimelineRow> BuildTimeline(const std::vector<RecordingRow>& segments,
                                       const std::map<std::string, std::string>& viewNames,
                                       const std::vector<TileCaptureSpan>& tileCaptures,
                                       std::int64_t fromMs, std::int64_t toMs,
                                       const std::vector<MotionEventRow>& events,
                                       std::int64_t nowMs,
                                       const std::set<std::int64_t>& heldElsewhere) {
  std::map<std::string, std::vector<Piece>> pieces;
  std::map<std::string, std::vector<TimelineEvent>> marks;
  // Falls back to the view key when viewNames has no entry for it or the entry is empty.
  auto nameOf = [&](const std::string& view) -> const std::string& {
    const auto name = viewNames.find(view);
    return name != viewNames.end() && !name->second.empty() ? name->second : view;
  };
  auto add = [&](const std::string& camera, std::int64_t start, std::int64_t end, bool approx,
                 const std::string& heldBy, const std::string& path) {
    // Drops reversed files and files wholly outside [fromMs, toMs). A file ending exactly at
    // fromMs is kept.
    if (end < start || end < fromMs || start >= toMs) return;
    pieces[camera].push_back({start, end, approx, heldBy, path});
  };
  for (const RecordingRow& s : segments)
    add(nameOf(s.ViewGUID), s.StartMs, s.EndMs, false,
        heldElsewhere.count(s.Key) ? s.Recorder : std::string(), s.FilePath);
  for (const TileCaptureSpan& t : tileCaptures)
    add(t.streamName, t.startUtcMs, t.startUtcMs + std::max<std::int64_t>(t.durationMs, 0), true,
        {}, t.path);
  for (const MotionEventRow& e : events) {
    const bool goingOn = e.EndMs == 0;
    // An event with EndMs 0 is still going on and reaches to nowMs, but never before its own
    // start.
    const std::int64_t end = goingOn ? std::max(nowMs, e.StartMs) : e.EndMs;
    if (end < e.StartMs || end < fromMs || e.StartMs >= toMs) continue;
    const std::string& camera = nameOf(e.ViewGUID);
    pieces[camera];  // the row, even without footage
    marks[camera].push_back({std::max(e.StartMs, fromMs), std::min(end, toMs), e.StartMs, end,
                             goingOn, e.PeakPercent, e.ThumbnailPath});
  }

  std::vector<TimelineRow> rows;
  for (auto& [camera, list] : pieces) {
    // Sorting by start, then end, makes joining a single pass over the list.
    std::sort(list.begin(), list.end(), [](const Piece& a, const Piece& b) {
      return std::tie(a.start, a.end) < std::tie(b.start, b.end);
    });
    TimelineRow row;
    row.camera = camera;
    for (const Piece& p : list) {
      const std::int64_t start = std::max(p.start, fromMs);
      const std::int64_t end = std::min(p.end, toMs);
      // Example: with a bar ending at 10000, a piece of the same kind and holder starting at 10800
      // extends it. One starting at 11500 begins a new bar, leaving a gap from 10000 to 11500.
      if (!row.spans.empty() && start <= row.spans.back().endMs + kTimelineJoinMs &&
          row.spans.back().approximate == p.approximate && row.spans.back().heldBy == p.heldBy) {
        TimelineSpan& last = row.spans.back();
        last.endMs = std::max(last.endMs, end);
        last.files.push_back(p.path);
        continue;
      }
      // A piece of the other kind that overlaps the bar before begins where that one ends.
      const std::int64_t begin =
          row.spans.empty() ? start : std::max(start, std::min(row.spans.back().endMs, end));
      row.spans.push_back({begin, end, p.approximate, p.heldBy, {p.path}});
    }
    // covered is the furthest end seen so far. A break of up to kTimelineJoinMs is not a gap,
    // matching the join rule above.
    std::int64_t covered = fromMs;
    for (const TimelineSpan& s : row.spans) {
      if (s.startMs > covered + kTimelineJoinMs) row.gaps.push_back({covered, s.startMs});
      covered = std::max(covered, s.endMs);
    }
    if (toMs > covered + kTimelineJoinMs) row.gaps.push_back({covered, toMs});
    if (const auto m = marks.find(camera); m != marks.end()) {
      row.events = std::move(m->second);
      // The stable sort keeps the input order of events that start at the same time.
      std::stable_sort(row.events.begin(), row.events.end(),
                       [](const TimelineEvent& a, const TimelineEvent& b) {
                         return a.eventStartMs < b.eventStartMs;
                       });
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vistrelon
