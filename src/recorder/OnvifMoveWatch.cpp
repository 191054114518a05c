/*
 * Tracks one schedule per watched ONVIF view and runs at most one move search at a time on a
 * std::async thread. Watch polls the pending future without blocking. Once the future is ready,
 * Finished updates that key's schedule, logs any failure, and stores the moved view when the
 * search reports kMoved. SetViews must run on the owner thread, and it prunes the schedules of
 * keys that left the view map.
 */
#include "recorder/OnvifMoveWatch.h"

#include <chrono>
#include <iterator>
#include <utility>

#include "engine/thread/ThreadCheck.h"
#include "recorder/RecorderLog.h"

namespace recorder {

OnvifMoveWatch::OnvifMoveWatch(const RecorderContext& context) : context_(context) {}

void OnvifMoveWatch::SetViews(std::map<std::string, vistrelon::TCameraViewRec> views) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  views_ = std::move(views);
  for (auto it = schedules_.begin(); it != schedules_.end();)
    it = views_.count(it->first) ? std::next(it) : schedules_.erase(it);
}

bool OnvifMoveWatch::Watch(const std::function<bool(const std::string& key)>& away) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  if (search_.valid()) {
    // A zero wait only polls, so the owner thread's tick never blocks on a search that is still
    // running.
    if (search_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    return Finished(search_.get());
  }
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [key, row] : views_) {
    // operator[] creates a default schedule the first time a key is seen; iteration is in key
    // order, so only the first due view starts a search in a call.
    if (!schedules_[key].Due(away(key), now)) continue;
    // Discovery and reading the device take seconds: off the owner thread, one at a time.
    search_ = std::async(
        std::launch::async,
        [key = key, row = row, search = vistrelon::OnvifMoveSchedule::SearchFromSettings()] {
          MoveSearch result;
          result.key = key;
          result.ok = vistrelon::FindOnvifViewMove(row, search, result.outcome, result.moved,
                                                   result.errorText);
          return result;
        });
    return false;
  }
  return false;
}

bool OnvifMoveWatch::Finished(MoveSearch found) {
  const auto schedule = schedules_.find(found.key);
  // The schedule learns the search ended even when its view has since left, before the early
  // return below.
  if (schedule != schedules_.end()) schedule->second.Finished();
  const auto view = views_.find(found.key);
  // A view no longer recorded meanwhile is left as it is.
  if (view == views_.end() || schedule == schedules_.end()) return false;
  const std::string description = view->second.Description;
  if (!found.ok) {
    Log(description + ": " + found.errorText);
    return false;
  }
  if (found.outcome != vistrelon::OnvifViewMove::kMoved) return false;
  std::string errorText;
  if (!vistrelon::StoreOnvifViewMove(found.moved, errorText)) {
    Log(description + ": " + errorText);
    return false;
  }
  Log(vistrelon::OnvifMovedText(description, found.moved.OnvifAddress));
  schedule->second.Reset();
  return true;
}

}  // namespace recorder
