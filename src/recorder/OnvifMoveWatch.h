// An ONVIF view's camera away for a while is looked for at another address (DHCP); found
// there, its view is stored with the new addresses, so that the next look at the views records
// it from them. One search at a time, off the recorder's thread.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <string>

#include "data/camera/CameraDb.h"
#include "recorder/ViewRecorder.h"
#include "shared/OnvifMoveSchedule.h"

namespace recorder {

class OnvifMoveWatch {
 public:
  // The context outlives the watch (the recorder holds both).
  explicit OnvifMoveWatch(const RecorderContext& context);

  // The recorded ONVIF views as the last look at the views found them, by key; the schedules
  // of the others go.
  void SetViews(std::map<std::string, vistrelon::TCameraViewRec> views);
  // Every tick: takes the search that finished, else begins the first one due. away: whether
  // a view's camera is away now. True when a view was stored with its camera's new address:
  // the views are to be read again.
  bool Watch(const std::function<bool(const std::string& key)>& away);

 private:
  // The outcome of one search, handed back from its thread.
  struct MoveSearch {
    std::string key;
    bool ok = false;
    vistrelon::OnvifViewMove outcome = vistrelon::OnvifViewMove::kNotFound;
    vistrelon::TCameraViewRec moved;
    std::string errorText;
  };

  // The search that finished; true when the view was stored with its new address.
  bool Finished(MoveSearch found);

  const RecorderContext& context_;
  std::map<std::string, vistrelon::TCameraViewRec> views_;
  std::map<std::string, vistrelon::OnvifMoveSchedule> schedules_;
  // Last, so that it goes first: a search still under way is waited for before the rest goes.
  std::future<MoveSearch> search_;
};

}  // namespace recorder
