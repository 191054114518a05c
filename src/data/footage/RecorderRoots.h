// Where each recorder keeps its footage (CA_RECORDER_ROOT in the camera database): the root
// folder as the recorder itself sees it, published when it starts, so that a station that
// mounts it at the same place finds the files the index names relative to it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "data/engine/TableShape.h"

namespace vistrelon {

// The table, made by CreateCameraTables.
const TableShape& RecorderRootTable();

// Stores the recorder's root, replacing the one before. "PublishRecorderRoot exception: " +
// message.
bool PublishRecorderRoot(const std::string& recorder, const std::string& root,
                         std::int64_t updatedMs, std::string& errorText);
// Every recorder's root, by the recorder's name as stored. "SelectRecorderRoots exception: " +
// message.
bool SelectRecorderRoots(std::map<std::string, std::string>& roots, std::string& errorText);

}  // namespace vistrelon
