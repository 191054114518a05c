// Retention: the oldest closed segments of this recorder deleted when their view keeps them no
// longer, or when the disk budget or the free space asks for it, with the motion events of the
// footage lost. Looked at every 30 s, and at the next tick after a segment closed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "recorder/ViewRecorder.h"
#include "services/RecorderSettings.h"

namespace recorder {

class RetentionSweep {
 public:
  // The context outlives the sweep (the recorder holds both).
  RetentionSweep(const RecorderContext& context, const vistrelon::RecorderSettings& settings);

  // How many days each marked view keeps, as the last look at the views found them.
  void SetKeepDays(std::map<std::string, std::int64_t> keepDays);
  // A segment closed: the next tick looks again.
  void SegmentClosed();
  bool Due(std::int64_t nowMs) const;
  // Deletes what retention asks for; the number of files deleted.
  int Run();

 private:
  const RecorderContext& context_;
  vistrelon::RecorderSettings settings_;
  std::map<std::string, std::int64_t> keepDays_;  // of every marked view
  std::int64_t lastMs_ = 0;
  bool due_ = false;  // a segment closed since the last look
};

}  // namespace recorder
