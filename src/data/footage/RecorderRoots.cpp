/*
 * Keeps one footage root per recorder in CA_RECORDER_ROOT: PublishRecorderRoot upserts a
 * recorder's row and SelectRecorderRoots reads every row into a map.
 */
#include "data/footage/RecorderRoots.h"

#include "data/engine/AdsQuery.h"
#include "data/engine/BoundStatements.h"

namespace vistrelon {

const TableShape& RecorderRootTable() {
  // The key on Recorder compares without case, which makes "Cam1" and "CAM1" one row; the ON
  // CONFLICT upsert of PublishRecorderRoot relies on this.
  static const TableShape table{"CA_RECORDER_ROOT",
                                {
                                    {"Recorder", "VARCHAR(64) COLLATE NOCASE NOT NULL", "''"},
                                    {"Root", "TEXT NOT NULL", "''"},
                                    {"UpdatedMs", "INTEGER NOT NULL DEFAULT 0", "0"},
                                },
                                {},
                                "PRIMARY KEY (Recorder)"};
  return table;
}

bool PublishRecorderRoot(const std::string& recorder, const std::string& root,
                         std::int64_t updatedMs, std::string& errorText) {
  return Guarded("PublishRecorderRoot", errorText, [&] {
    RunBound(
        "INSERT INTO \"CA_RECORDER_ROOT\" (Recorder, Root, UpdatedMs) VALUES (?, ?, "
        "CAST(? AS INTEGER)) ON CONFLICT (Recorder) DO UPDATE SET Root = excluded.Root, "
        "UpdatedMs = excluded.UpdatedMs",
        {recorder, root, std::to_string(updatedMs)});
  });
}

bool SelectRecorderRoots(std::map<std::string, std::string>& roots, std::string& errorText) {
  roots.clear();
  return Guarded("SelectRecorderRoots", errorText, [&] {
    // The map compares names with case, unlike the column. The table holds at most one row per
    // name ignoring case, so no entry overwrites another.
    auto q = SelectBound("SELECT Recorder, Root FROM \"CA_RECORDER_ROOT\" ORDER BY Recorder", {});
    for (q->First(); !q->Eof(); q->Next())
      roots[q->FieldByName("Recorder")] = q->FieldByName("Root");
  });
}

}  // namespace vistrelon
