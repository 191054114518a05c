// The index of the recorder's segments (CA_RECORDING in the camera database): one row per
// segment file, with its view, its wall-clock span in UTC, its size and how it ended. Every
// operation binds its values; none builds a statement from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/engine/TableShape.h"

namespace vistrelon {

// One segment. Times are milliseconds since the Unix epoch, UTC.
struct RecordingRow {
  std::int64_t Key = 0;  // given by the index when the row is inserted
  std::string ViewGUID;
  // Relative to the root of its recorder ("Recordings/..."); rows of earlier releases hold the
  // whole path.
  std::string FilePath;
  std::int64_t StartMs = 0;
  std::int64_t EndMs = 0;
  std::int64_t Frames = 0;
  std::int64_t Bytes = 0;
  std::string Codec;
  int Width = 0;
  int Height = 0;
  bool Open = true;    // a recorder is writing it
  bool Clean = false;  // it was closed by its recorder (not left open by a crash)
  std::string Recorder;
};

// The table and its indexes, made by CreateCameraTables.
const TableShape& RecordingTable();

// Inserts a segment; key gets its key. "InsertRecording exception: " + message.
bool InsertRecording(const RecordingRow& row, std::int64_t& key, std::string& errorText);
// Writes the row's EndMs, Frames, Bytes, Open and Clean into the row of its Key; a key that
// names no row is a failure. "UpdateRecording exception: " + message.
bool UpdateRecording(const RecordingRow& row, std::string& errorText);
// The segments of a view (every view for an empty key) that overlap [fromMs, toMs], both ends
// included, by start time. "SelectRecordings exception: " + message.
bool SelectRecordings(const std::string& viewGUID, std::int64_t fromMs, std::int64_t toMs,
                      std::vector<RecordingRow>& rows, std::string& errorText);
// Up to `limit` closed segments (of every view; of one recorder unless it is empty), oldest
// first: what retention deletes. "SelectOldestClosedRecordings exception: " + message.
bool SelectOldestClosedRecordings(const std::string& recorder, int limit,
                                  std::vector<RecordingRow>& rows, std::string& errorText);
// "DeleteRecording exception: " + message; a key that names no row deletes nothing.
bool DeleteRecording(std::int64_t key, std::string& errorText);
// The row of that recorder's file; found is false when there is none.
// "FindRecordingByPath exception: " + message.
bool FindRecordingByPath(const std::string& recorder, const std::string& filePath, bool& found,
                         RecordingRow& row, std::string& errorText);
// The recorder's rows that hold a whole path under root are given the path relative to it.
// "MakeRecordingPathsRelative exception: " + message.
bool MakeRecordingPathsRelative(const std::string& recorder, const std::string& root,
                                std::int64_t& changed, std::string& errorText);
// The bytes of all segments (of one recorder unless it is empty).
// "SumRecordingBytes exception: " + message.
bool SumRecordingBytes(const std::string& recorder, std::int64_t& bytes, std::string& errorText);

}  // namespace vistrelon
