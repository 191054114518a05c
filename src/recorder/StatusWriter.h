// This recorder's rows of the status table: what each view it records is doing, written every
// 5 s, and the views that wait for a recorder that is not running, said under that one's name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "recorder/ViewRecorder.h"

namespace recorder {

class StatusWriter {
 public:
  // The context outlives the writer (the recorder holds both).
  explicit StatusWriter(const RecorderContext& context);

  bool Due(std::int64_t nowMs) const;
  // The rows of the views recorded, then of those not recorded (by view key, the recorder they
  // wait for). The first failure is logged and ends the round.
  void Write(const std::map<std::string, std::unique_ptr<ViewRecorder>>& views,
             const std::map<std::string, std::string>& notRecorded);
  // The row of a view let go.
  void Remove(const std::string& key);
  // Every row of this recorder, when it stops.
  void RemoveAll();

 private:
  const RecorderContext& context_;
  std::int64_t lastMs_ = 0;
};

}  // namespace recorder
