// The unattended recorder: every camera view marked for recording and enabled is recorded by
// a ViewRecorder, as long as this recorder holds the view (ViewClaims): by its lock file beside
// the camera database, or, with a PostgreSQL database shared by recorders on several machines,
// in the registry of recorders there, taking its share of the views (ViewSharing). The views
// are read again at every look (at most every 10 s, and when asked), and only the views that
// changed are touched. Retention deletes the oldest closed segments when the budget or the free
// space asks for it (RetentionSweep), the status table says what each view is doing
// (StatusWriter), and an ONVIF camera that went away is looked for at a new address
// (OnvifMoveWatch). Everything runs on the owner thread, the move searches excepted.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/registry/RecorderRegistry.h"
#include "recorder/LiveOnlyView.h"
#include "recorder/OnvifMoveWatch.h"
#include "recorder/RetentionSweep.h"
#include "recorder/StatusWriter.h"
#include "recorder/ViewClaims.h"
#include "recorder/ViewRecorder.h"
#include "recorder/ViewSharing.h"
#include "services/RecorderSettings.h"
#include "web/ViewDirectory.h"

namespace recorder {

class Recorder {
 public:
  // registryUrl: a postgresql:// URL of the database where recorders split the views; empty:
  // lock files on this machine.
  Recorder(std::shared_ptr<vistrelon::OwnerThread> owner, std::string name,
           vistrelon::RecorderSettings settings, vistrelon::CameraSession::Options session,
           std::string registryUrl = "", vistrelon::RegistryTimes registryTimes = {});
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

  // Publishes every enabled view with its state to the web page's directory at each look and
  // status round, from this recorder's thread. The directory outlives the recorder.
  void PublishTo(vistrelon::web::ViewDirectory& directory);

  // Deletes what retention asks for; the number of files deleted.
  int ApplyRetention();

 private:
  void Tick();
  void WriteStatus();
  // Ends a view's recording and lets the view go.
  void Drop(const std::string& key, const std::string& why);
  // Every view this recorder records, dropped alike.
  void DropAll(const std::string& why);
  // With the registry: beats, and after a lost lease or connection stops every view and
  // registers again. False when it is not registered now.
  bool KeepRegistered();
  // The views recorded that are no longer wanted, or whose camera changed, are dropped; a new
  // description alone is taken as it is.
  void DropChanged(const std::map<std::string, RecordedView>& wanted);
  // Lock files: the wanted views not recorded yet whose lock this recorder gets.
  void TakeLocked(std::map<std::string, RecordedView>& wanted);
  // With the registry: which views to take and to give up.
  void ShareViews(std::map<std::string, RecordedView>& wanted);
  void StartView(RecordedView view, ViewLock lock);
  void PublishViews();
  // Opens the connections of views not recorded that someone watches, closes the others.
  void ShowLiveOnly(std::int64_t nowMs);
  // An ONVIF view's camera away for a while is looked for at another address (DHCP); found
  // there, its view is stored with the new addresses and recorded from them.
  void WatchMoves();

  // Before the context that points to it, so that it outlives every view's recorder.
  std::unique_ptr<vistrelon::MotionCommand> motionCommand_;
  RecorderContext context_;
  std::map<std::string, std::unique_ptr<ViewRecorder>> views_;
  std::uint32_t timer_ = 0;
  std::int64_t lastLookMs_ = 0;
  bool stopped_ = false;
  // The enabled views as the page lists them, and whether each is marked for recording.
  struct ShownView {
    std::string key;
    std::string description;
    bool marked = false;
    bool secondStream = false;
    std::string url;        // of a view not marked, shown live while watched
    std::string secondUrl;  // of its second stream, shown live in small tiles while watched
  };
  std::vector<ShownView> shown_;
  // The views not marked that someone watches on the page (or did within 10 s), by key, and the
  // second streams watched (by key + "/second").
  std::map<std::string, std::unique_ptr<LiveOnlyView>> liveOnly_;
  vistrelon::web::ViewDirectory* directory_ = nullptr;
  ViewClaims claims_;
  ViewSharing sharing_;
  StatusWriter status_;
  RetentionSweep retention_;
  // Last, so that a search under way is waited for before anything else goes.
  OnvifMoveWatch moves_;
};

}  // namespace recorder
