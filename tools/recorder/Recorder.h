// The unattended recorder: every camera view marked for recording and enabled is recorded by
// a ViewRecorder, as long as this recorder holds the view's lock. The views are read again at
// every look (at most every 10 s, and when asked), and only the views that changed are touched.
// Retention deletes the oldest closed segments when the budget or the free space asks for it,
// and the status table says what each view is doing.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/OnvifMoveSchedule.h"
#include "recorder/ViewRecorder.h"
#include "services/RecorderSettings.h"

namespace recorder {

class Recorder {
 public:
  Recorder(std::shared_ptr<vistrelon::OwnerThread> owner, std::string name,
           vistrelon::RecorderSettings settings, vistrelon::CameraSession::Options session);
  // Stops every view.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Repairs the index, reads the views and starts recording them; then the timers keep it
  // going. False with the text when the timers cannot be had.
  bool Start(std::string& errorText);
  // Reads the views again now (a SIGHUP).
  void LookAtViews();
  // Closes every segment and ends every connection; the status rows go.
  void Stop();

  // The views this recorder records now, by key.
  std::vector<std::string> RecordedKeys() const;
  const RecorderContext& Context() const { return context_; }

  // Deletes what retention asks for; the number of files deleted.
  int ApplyRetention();

 private:
  void Tick();
  void WriteStatus();
  // An ONVIF view's camera away for a while is looked for at another address (DHCP); found
  // there, its view is stored with the new addresses and recorded from them.
  void WatchMoves();

  // Before the context that points to it, so that it outlives every view's recorder.
  std::unique_ptr<vistrelon::MotionCommand> motionCommand_;
  RecorderContext context_;
  vistrelon::RecorderSettings settings_;
  std::map<std::string, std::unique_ptr<ViewRecorder>> views_;
  std::map<std::string, std::int64_t> keepDays_;  // of every marked view
  std::uint32_t timer_ = 0;
  std::int64_t lastLookMs_ = 0;
  std::int64_t lastStatusMs_ = 0;
  std::int64_t lastRetentionMs_ = 0;
  bool stopped_ = false;
  bool retentionDue_ = false;  // a segment closed since the last look
  // Of the recorded ONVIF views: their rows, when to look for each, the one search under way.
  struct MoveSearch {
    std::string key;
    bool ok = false;
    vistrelon::OnvifViewMove outcome = vistrelon::OnvifViewMove::kNotFound;
    vistrelon::TCameraViewRec moved;
    std::string errorText;
  };
  std::map<std::string, vistrelon::TCameraViewRec> onvifViews_;
  std::map<std::string, vistrelon::OnvifMoveSchedule> moveSchedules_;
  std::future<MoveSearch> moveSearch_;
};

}  // namespace recorder
