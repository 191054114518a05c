/*
 * Owns one ViewRecorder per recorded view and drives them all from a one-second timer on the owner
 * thread. Start publishes the root, repairs the index and registers when shared; it then looks at
 * the views and starts the timer. Each look rebuilds shown_ from the enabled views and builds the
 * wanted map. It hands keep days to retention and ONVIF rows to the move watch, drops changed
 * views, takes new ones by lock file or by registry share, and publishes states. Tick keeps the
 * lease, looks again every 10 s or after a move, and runs live-only connections, status and
 * retention when due.
 */
#include "recorder/Recorder.h"

#include <filesystem>
#include <map>
#include <utility>

#include "data/camera/CameraDb.h"
#include "data/camera/SecondStreamUrl.h"
#include "data/footage/RecorderRoots.h"
#include "data/registry/RecorderStatus.h"
#include "data/registry/ViewShare.h"
#include "engine/thread/ThreadCheck.h"
#include "net/HttpFunctions.h"
#include "recorder/RecorderLog.h"
#include "recorder/Rescan.h"
#include "recorder/ViewMotion.h"
#include "services/Utilities.h"
#include "services/WallClock.h"
#include "shared/OnvifMoveSchedule.h"

namespace recorder {

namespace {

// Tick runs every 1000 ms, so without other causes a look happens about every tenth tick.
constexpr std::int64_t kLookEveryMs = 10000;

// What a view's detection cost, when there is something to tell.
void SayFigures(const ViewRecorder& view) {
  const std::string figures = view.DetectionFigures();
  if (!figures.empty()) Say(view.View().description + ": " + figures);
}

}  // namespace

Recorder::Recorder(std::shared_ptr<vistrelon::OwnerThread> owner, std::string name,
                   vistrelon::RecorderSettings settings, vistrelon::CameraSession::Options session,
                   std::string registryUrl, vistrelon::RegistryTimes registryTimes)
    : claims_(context_, std::move(registryUrl), registryTimes),
      sharing_(context_),
      status_(context_),
      retention_(context_, settings),
      moves_(context_) {
  // Checked before every frame: a recorder woken after its lease ran out writes nothing.
  if (claims_.Shared()) context_.mayWrite = [this] { return claims_.LeaseValid(); };
  context_.owner = std::move(owner);
  context_.name = std::move(name);
  context_.root = settings.root;
  // Seconds to milliseconds: 60 s gives a 60000 ms segment limit.
  context_.policy.maxMs = settings.segmentSeconds * 1000;
  // MiB to bytes by shifting 20 bits: 512 MiB gives 536870912 bytes.
  context_.policy.maxBytes = settings.segmentMaxMiB << 20;
  context_.session = session;
  // Nothing is decoded: the camera's own frames are what the recorder keeps. A recorder that
  // gave up on a camera after a drop would record nothing until it is restarted.
  context_.session.pictures = false;
  context_.session.autoReconnect = true;
  context_.now = &vistrelon::WallClockMs;
  // A closed segment marks retention due, so the next tick sweeps rather than waiting out its 30 s
  // interval.
  context_.segmentClosed = [this] { retention_.SegmentClosed(); };
  motionCommand_ =
      std::make_unique<vistrelon::MotionCommand>(vistrelon::ReadMotionCommandSettings());
  // The context keeps only a raw pointer; ownership stays with motionCommand_.
  context_.motionCommand = motionCommand_.get();
}

Recorder::~Recorder() {
  Stop();
}

bool Recorder::Start(std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  errorText.clear();
  RescanCounts counts;
  std::string failure;
  // Stations find this recorder's files under the root it names here (or where they mount it).
  std::error_code ec;
  // When absolute fails, ec is set and the root is published as configured.
  const std::string whole = std::filesystem::absolute(context_.root, ec).string();
  if (!vistrelon::PublishRecorderRoot(context_.name, ec ? context_.root : whole, context_.now(),
                                      failure))
    Log(failure);
  // A failed rescan is only logged; recording still starts.
  if (!RescanRecordings(context_.root, context_.name, counts, failure))
    Log(failure);
  else if (counts.added + counts.repaired + counts.removed > 0)
    Log("index repaired: " + std::to_string(counts.added) + " added, " +
        std::to_string(counts.repaired) + " completed, " + std::to_string(counts.removed) +
        " removed");
  // Registering before the first look lets that look already share views through the registry; a
  // failed registration is retried at later beats.
  if (claims_.Shared()) KeepRegistered();
  LookAtViews();
  ApplyRetention();
  WriteStatus();
  return context_.owner->CreateHiResTimer(
      1000, [this] { Tick(); }, timer_, errorText);
}

void Recorder::LookAtViews() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // Stamped before the database read, so a failed read still waits the full 10 s before the next
  // timed look.
  const std::int64_t now = context_.now();
  lastLookMs_ = now;
  std::vector<vistrelon::TCameraViewRec> all;
  std::string errorText;
  if (!vistrelon::SelectAllCameraViews(all, errorText)) {
    // The database is busy or away: what runs goes on.
    Log(errorText);
    return;
  }
  // Cleared only after a successful read, so a busy database keeps the last list on the page.
  shown_.clear();
  for (const auto& v : all) {
    // Enabled must be exactly "1" once trimmed; any other value hides the view from the page and
    // from recording.
    if (vistrelon::Trim(v.Enabled) != "1") continue;
    ShownView shown{v.ViewGUID, v.Description,
                    vistrelon::NormalizedRecordMode(v.RecordMode) != vistrelon::kRecordOff,
                    !vistrelon::SecondStreamURL(v).empty(), "", vistrelon::SecondStreamURL(v)};
    // Only unmarked views get a live URL here; when BuildURL fails the URL stays empty and
    // ShowLiveOnly skips it.
    if (!shown.marked)
      vistrelon::BuildURL(vistrelon::ProtocolFromText(v.Protocol), v.HostName, v.Port, v.UserName,
                          v.Password, v.URLPath, v.ExtraInfo, shown.url);
    shown_.push_back(std::move(shown));
  }
  std::map<std::string, RecordedView> wanted;
  std::map<std::string, std::int64_t> keepDays;
  std::map<std::string, vistrelon::TCameraViewRec> onvif;
  for (const auto& v : all) {
    const std::string mode = vistrelon::NormalizedRecordMode(v.RecordMode);
    if (mode == vistrelon::kRecordOff || vistrelon::Trim(v.Enabled) != "1") continue;
    RecordedView view;
    view.key = v.ViewGUID;
    view.description = v.Description;
    view.mode = mode;
    view.keepDays = vistrelon::KeepDaysOf(v.KeepDays);
    view.onlyRecorder = vistrelon::Trim(v.Recorder);
    // With lock files there is no knowing which recorders run: a view of another one is left
    // to it. Shared through the registry, ViewShare decides.
    if (!claims_.Shared() && !view.onlyRecorder.empty() &&
        !vistrelon::SameRecorder(view.onlyRecorder, context_.name))
      continue;
    if (mode == vistrelon::kRecordMotion) {
      view.motion = MotionSettingsOf(v);
      view.motionPolicy = MotionRecordingPolicyOf(v);
      // The raw motion texts joined by "|": sensitivity "50", area "200", no zones, pre "2", post
      // "5" give "50|200||2|5".
      view.motionKey = v.MotionSensitivity + "|" + v.MotionMinArea + "|" + v.MotionZones + "|" +
                       v.PreRecordSeconds + "|" + v.PostRecordSeconds;
      view.secondUrl = vistrelon::SecondStreamURL(v);
    }
    // Keep days and the ONVIF watch are noted before the URL is built, so a view whose URL fails
    // keeps both but is not recorded.
    keepDays[view.key] = view.keepDays;
    if (vistrelon::OnvifMoveSchedule::Watched(v)) onvif[view.key] = v;
    if (!vistrelon::BuildURL(vistrelon::ProtocolFromText(v.Protocol), v.HostName, v.Port,
                             v.UserName, v.Password, v.URLPath, v.ExtraInfo, view.url))
      continue;
    wanted[view.key] = std::move(view);
  }
  retention_.SetKeepDays(std::move(keepDays));
  moves_.SetViews(std::move(onvif));
  // Dropping first releases the claim of a changed camera, so the same look can start it again
  // from wanted.
  DropChanged(wanted);
  if (claims_.Shared())
    ShareViews(wanted);
  else
    TakeLocked(wanted);
  PublishViews();
}

void Recorder::DropChanged(const std::map<std::string, RecordedView>& wanted) {
  std::vector<std::pair<std::string, std::string>> dropped;
  // Keys are gathered first because Drop erases from views_, which would invalidate this loop's
  // iterator.
  for (auto& [key, recorder] : views_) {
    const auto want = wanted.find(key);
    if (want != wanted.end() && recorder->View().SameCamera(want->second)) {
      // A new description alone renames the running recorder without a restart.
      if (recorder->View().description != want->second.description)
        recorder->Rename(want->second.description);
      continue;
    }
    dropped.emplace_back(
        key, want == wanted.end() ? "no longer recording " : "camera changed, restarting ");
  }
  for (const auto& [key, why] : dropped) Drop(key, why);
}

void Recorder::TakeLocked(std::map<std::string, RecordedView>& wanted) {
  for (auto& [key, view] : wanted) {
    // A view already recorded is skipped; a lock not had leaves the view for a later look.
    if (views_.count(key)) continue;
    ViewLock lock;
    if (!claims_.TakeLock(key, lock)) continue;
    StartView(std::move(view), std::move(lock));
  }
}

void Recorder::StartView(RecordedView view, ViewLock lock) {
  Log("recording " + view.description);
  // The key is copied before view is moved into the ViewRecorder.
  const std::string key = view.key;
  auto recorder = std::make_unique<ViewRecorder>(context_, std::move(view), std::move(lock));
  recorder->Start();
  views_[key] = std::move(recorder);
}

void Recorder::Drop(const std::string& key, const std::string& why) {
  const auto it = views_.find(key);
  if (it != views_.end()) {
    Log(why + it->second->View().description);
    // The segment is complete before the view is let go.
    it->second->Stop();
    SayFigures(*it->second);
    // The view's status row goes with it, so the table lists only views recorded here.
    status_.Remove(key);
    views_.erase(it);
  }
  // GiveUp runs even when the key was not recorded here, so any claim on it is released.
  claims_.GiveUp(key);
}

void Recorder::DropAll(const std::string& why) {
  std::vector<std::string> keys;
  // Keys are copied first because Drop erases entries from views_.
  for (const auto& [key, view] : views_) keys.push_back(key);
  for (const auto& key : keys) Drop(key, why);
}

bool Recorder::KeepRegistered() {
  if (claims_.Beat()) return true;
  // When the beat fails, every view stops before registering again, so nothing is recorded without
  // a claim.
  DropAll("lost the database, stopped recording ");
  return claims_.Register();
}

void Recorder::ShareViews(std::map<std::string, RecordedView>& wanted) {
  ViewSharing::Steps steps;
  steps.drop = [this](const std::string& key, const std::string& why) { Drop(key, why); };
  steps.record = [this, &wanted](const std::string& key) {
    // StartView takes a copy of wanted[key]; an empty ViewLock is passed because the registry, not
    // a lock file, holds the claim.
    if (!views_.count(key)) StartView(wanted[key], ViewLock());
  };
  sharing_.Share(claims_.Registry(), wanted, steps);
}

void Recorder::Tick() {
  // Ticks that arrive after Stop do nothing.
  if (stopped_) return;
  const std::int64_t now = context_.now();
  // Views tick first, so their states are current for status and publishing below.
  for (auto& [key, view] : views_) view->Tick();
  bool looked = false;
  if (claims_.Shared()) {
    if (!claims_.LeaseValid() && !views_.empty()) {
      // The views have stopped writing already; another recorder may take them now.
      DropAll("lease ran out, stopped recording ");
    }
    // Each beat is followed by a look, so that the views of a recorder it found dead are
    // taken at once.
    if (claims_.BeatDue()) {
      KeepRegistered();
      LookAtViews();
      // Marks the look as done, so the 10 s check below does not repeat it in the same tick.
      looked = true;
    }
  }
  WatchMoves();
  // With the last look at 100000 ms, a tick at 109999 skips the look and one at 110000 looks.
  if (!looked && now - lastLookMs_ >= kLookEveryMs) LookAtViews();
  ShowLiveOnly(now);
  if (status_.Due(now)) WriteStatus();
  if (retention_.Due(now)) ApplyRetention();
}

void Recorder::ShowLiveOnly(std::int64_t nowMs) {
  // Live-only connections are opened only once a directory is given through PublishTo.
  if (!directory_) return;
  std::map<std::string, std::unique_ptr<LiveOnlyView>> kept;
  const auto show = [&](const std::string& key, const std::string& description,
                        const std::string& url) {
    if (url.empty()) return;
    auto open = liveOnly_.find(key);
    // A connection carries over while its URL is the same and it is still wanted; otherwise it
    // stays in liveOnly_ and closes at the swap.
    if (open != liveOnly_.end() && open->second->Url() == url && open->second->Wanted(nowMs)) {
      kept[key] = std::move(open->second);
      return;
    }
    const auto channel = directory_->Live(key);
    // A new connection opens only when none was open and someone subscribes, so a connection
    // replaced for a new URL reopens on the next tick.
    if (open == liveOnly_.end() && channel->Subscribers() > 0)
      kept[key] = std::make_unique<LiveOnlyView>(context_, key, description, url, channel);
  };
  for (const auto& shown : shown_) {
    if (!shown.marked) show(shown.key, shown.description, shown.url);
    // The second stream is offered for every shown view, marked or not, under key + "/second"; an
    // empty second URL is skipped.
    show(shown.key + "/second", shown.description + " (second stream)", shown.secondUrl);
  }
  // What is left in the map is no longer watched, marked or shown: its connection ends here.
  liveOnly_.swap(kept);
}

void Recorder::WatchMoves() {
  const bool moved = moves_.Watch([this](const std::string& key) {
    const auto recorder = views_.find(key);
    // Only a view recorded here and now reconnecting counts as away; views not recorded here never
    // start a search.
    return recorder != views_.end() &&
           recorder->second->Status().State == vistrelon::kStateReconnecting;
  });
  // Its camera changed: recorded again from the new address.
  if (moved) LookAtViews();
}

void Recorder::WriteStatus() {
  status_.Write(views_, sharing_.NotRecorded());
  // Each status round also republishes the states to the page.
  PublishViews();
}

void Recorder::PublishTo(vistrelon::web::ViewDirectory& directory) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  directory_ = &directory;
  // The lambda captures the directory by reference, relying on it outliving the recorder.
  context_.liveChannel = [&directory](const std::string& key) { return directory.Live(key); };
  context_.conversions = directory.Conversions();
}

void Recorder::PublishViews() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  if (!directory_) return;
  std::vector<vistrelon::web::WebView> views;
  for (const auto& shown : shown_) {
    vistrelon::web::WebView view;
    view.key = shown.key;
    view.description = shown.description;
    view.secondStream = shown.secondStream;
    const auto recorded = views_.find(shown.key);
    // Precedence: recorded here; else unmarked, shown with its live connection's state or "live
    // only"; else marked, and not recorded when sharing says so or with lock files, otherwise held
    // by another recorder.
    if (recorded != views_.end())
      view.state = recorded->second->Status().State;
    else if (!shown.marked)
      view.state = liveOnly_.count(shown.key) ? liveOnly_.at(shown.key)->State() : "live only";
    else if (sharing_.NotRecorded().count(shown.key) || !claims_.Shared())
      view.state = vistrelon::kStateNotRecorded;
    else
      view.state = "recorded by another recorder";
    views.push_back(std::move(view));
  }
  directory_->Publish(std::move(views));
}

int Recorder::ApplyRetention() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  return retention_.Run();
}

std::vector<std::string> Recorder::RecordedKeys() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  std::vector<std::string> keys;
  // Keys come out in the map's sorted order.
  for (const auto& [key, view] : views_) keys.push_back(key);
  return keys;
}

void Recorder::Stop() {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // A second Stop, such as the destructor's after an explicit one, returns at once.
  if (stopped_) return;
  stopped_ = true;
  std::string errorText;
  // The timer goes first, so no Tick runs while views are torn down; its error text is ignored.
  context_.owner->DestroyHiResTimer(timer_, errorText);
  // Every file complete first; ending the connections may wait for their readers.
  for (auto& [key, view] : views_) view->Halt();
  for (auto& [key, view] : views_) {
    view->Stop();
    SayFigures(*view);
  }
  views_.clear();
  liveOnly_.clear();
  status_.RemoveAll();
  // Unregistering comes last, after every view has stopped writing.
  claims_.Unregister();
}

}  // namespace recorder
