// The motion events of the camera views (CA_MOTION_EVENT in the camera database): one row per
// event, with its view, its wall-clock span in UTC, the largest part of the picture that changed
// and the small picture of that moment. Every operation binds its values; none builds a
// statement from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/engine/TableShape.h"

namespace vistrelon {

// One event. Times are milliseconds since the Unix epoch, UTC.
struct MotionEventRow {
  std::int64_t Key = 0;  // given by the table when the row is inserted
  std::string ViewGUID;
  std::int64_t StartMs = 0;
  std::int64_t EndMs = 0;  // 0 while the event goes on
  double PeakPercent = 0;  // of the picture's cells not masked
  // Relative to the root of its recorder; rows of earlier releases hold the whole path.
  std::string ThumbnailPath;
  std::string Recorder;  // of the recorder that saw it; empty: this machine's
};

// The table and its indexes, made by CreateCameraTables.
const TableShape& MotionEventTable();

// Inserts an event; key gets its key. "InsertMotionEvent exception: " + message.
bool InsertMotionEvent(const MotionEventRow& row, std::int64_t& key, std::string& errorText);
// Writes the row's EndMs, PeakPercent and ThumbnailPath into the row of its Key; a key that
// names no row is a failure. "UpdateMotionEvent exception: " + message.
bool UpdateMotionEvent(const MotionEventRow& row, std::string& errorText);
// The events of a view (every view for an empty key) that overlap [fromMs, toMs], both ends
// included (an event going on reaches to now and beyond), by start time.
// "SelectMotionEvents exception: " + message.
bool SelectMotionEvents(const std::string& viewGUID, std::int64_t fromMs, std::int64_t toMs,
                        std::vector<MotionEventRow>& rows, std::string& errorText);
// Deletes the events of a view (every view for an empty key) of a recorder (any for an empty
// name) that ended before beforeMs; events going on are kept. thumbnails gets the pictures of
// the deleted rows, for the caller to delete. "DeleteMotionEvents exception: " + message.
bool DeleteMotionEvents(const std::string& viewGUID, std::int64_t beforeMs,
                        const std::string& recorder, std::vector<std::string>& thumbnails,
                        std::string& errorText);

// The recorder's rows whose picture has a whole path under root are given the path relative to
// it. "MakeThumbnailPathsRelative exception: " + message.
bool MakeThumbnailPathsRelative(const std::string& recorder, const std::string& root,
                                std::int64_t& changed, std::string& errorText);

}  // namespace vistrelon
