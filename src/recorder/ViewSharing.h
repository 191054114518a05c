// With the registry: this recorder's part in the split of the views between the recorders that
// run (ViewShare decides): the views it gives up, those it takes, and those that wait for the
// one recorder allowed to record them while that one is not running.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "data/registry/RecorderRegistry.h"
#include "recorder/ViewRecorder.h"

namespace recorder {

class ViewSharing {
 public:
  // What the recorder does as the share decides, at once and in the order decided: a view
  // taken is recorded before the registry is asked for the next.
  struct Steps {
    std::function<void(const std::string& key, const std::string& why)> drop;
    // A view taken (or held already): recorded unless it is.
    std::function<void(const std::string& key)> record;
  };

  // The context outlives the sharing (the recorder holds both).
  explicit ViewSharing(const RecorderContext& context);

  // wanted: the views marked for recording, by key. Nothing is taken or given up while this
  // recorder is not registered or its lease ran out.
  void Share(vistrelon::RecorderRegistry& registry,
             const std::map<std::string, RecordedView>& wanted, const Steps& steps);
  // By view key, the recorder the view waits for, as of the last share.
  const std::map<std::string, std::string>& NotRecorded() const;

 private:
  const RecorderContext& context_;
  std::map<std::string, std::string> notRecorded_;
};

}  // namespace recorder
