// What the unattended recorder takes from section "Recorder" of the settings file: how long
// and how large its segments grow, where they go, and how much of the disk they may take.
#pragma once

#include <cstdint>
#include <string>

namespace vistrelon {

struct RecorderSettings {
  std::int64_t segmentSeconds = 600;  // "SegmentSeconds", 10..86400
  std::int64_t segmentMaxMiB = 1024;  // "SegmentMaxMiB", 1..1048576
  // "Root": the folder holding Recordings/; the capture root of the capture drive when empty.
  // Unlike the capture drive it may be a network file system.
  std::string root;
  std::int64_t budgetMiB = 0;        // "BudgetMiB": the most all segments may take; 0: no budget
  std::int64_t keepFreePercent = 5;  // "KeepFreePercent", 0..90: what stays free on the disk
  std::int64_t keepFreeGiB = 1;      // "KeepFreeGiB", 0..1048576
};

// The settings as stored, each value outside its range taken as its default.
RecorderSettings ReadRecorderSettings();

}  // namespace vistrelon
