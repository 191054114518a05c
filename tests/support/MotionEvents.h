// A motion event row written straight into the camera database, for tests that read events.
#pragma once

#include <cstdint>
#include <string>

#include "data/footage/MotionEventIndex.h"

namespace testsupport {

inline bool InsertEvent(const std::string& view, std::int64_t startMs, std::int64_t endMs,
                        double peakPercent, const std::string& picture, std::string& error) {
  vistrelon::MotionEventRow row;
  row.ViewGUID = view;
  row.StartMs = startMs;
  row.EndMs = endMs;
  row.PeakPercent = peakPercent;
  row.ThumbnailPath = picture;
  std::int64_t key = 0;
  return vistrelon::InsertMotionEvent(row, key, error);
}

}  // namespace testsupport
