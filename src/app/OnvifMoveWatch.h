// Finds an ONVIF view's camera again when it has been away for a while: a camera that got a new
// address (from DHCP) answers discovery with the endpoint reference the view keeps. The search
// runs off the window thread, at most one at a time and not again for five minutes; a camera
// found elsewhere has its view stored with the new addresses and its owner told.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

#include "data/camera/CameraDb.h"
#include "shared/OnvifMoveSchedule.h"

class QTimer;

namespace vistrelon {

class OnvifMoveWatch : public QObject {
  Q_OBJECT

 public:
  // isAway: whether the camera is away now (asked every second).
  OnvifMoveWatch(QObject* parent, std::function<bool()> isAway);

  // The view to watch; one that is no ONVIF view or keeps no endpoint reference is not.
  void Watch(const TCameraViewRec& view);
  bool Searching() const { return schedule_.Searching(); }

  // The view as stored after its camera was found at a new address.
  std::function<void(const TCameraViewRec& moved)> onMoved;

 private:
  void Tick();
  void Search();
  void Found(bool ok, bool moved, const TCameraViewRec& view, const std::string& errorText);

  std::function<bool()> isAway_;
  QTimer* ticker_ = nullptr;
  TCameraViewRec view_;
  OnvifMoveSchedule schedule_;
};

}  // namespace vistrelon
