/*
 * Turns the share decision into steps. It reads the live recorders and the current holders of each
 * view from the registry, passes them with the wanted views to DecideViewShare, and drops the
 * views to give up. It notes the views waiting for their only allowed recorder, then takes the
 * restricted views and as many candidates as the decision leaves room for. Each take asks the
 * registry first and records the view as soon as it is granted; NotRecorded serves the waiting
 * list as of the last Share.
 */
#include "recorder/ViewSharing.h"

#include <vector>

#include "data/registry/ViewShare.h"
#include "engine/thread/ThreadCheck.h"
#include "recorder/RecorderLog.h"

namespace recorder {

ViewSharing::ViewSharing(const RecorderContext& context) : context_(context) {}

void ViewSharing::Share(vistrelon::RecorderRegistry& registry,
                        const std::map<std::string, RecordedView>& wanted, const Steps& steps) {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  // Cleared first, so a share that returns early leaves no stale waiting list behind.
  notRecorded_.clear();
  if (!registry.Registered() || !registry.LeaseValid()) return;
  std::vector<vistrelon::LiveRecorder> live;
  std::map<std::string, std::string> holders;
  std::string errorText;
  if (!registry.LiveRecorders(live, errorText) || !registry.Holders(holders, errorText)) {
    Log(errorText);
    return;
  }
  vistrelon::ShareInput input;
  input.self = context_.name;
  for (const auto& recorder : live) input.live.push_back(recorder.name);
  for (const auto& [key, view] : wanted) {
    const auto holder = holders.find(key);
    // A view nobody holds goes in with an empty holder.
    input.views.push_back({key, view.onlyRecorder, holder == holders.end() ? "" : holder->second});
  }
  const std::vector<std::string> held(registry.Held().begin(), registry.Held().end());
  const vistrelon::ShareDecision decision = vistrelon::DecideViewShare(input, held);
  for (const auto& key : decision.giveUp) steps.drop(key, "leaving to another recorder ");
  // Each waiting view is mapped to the recorder it is restricted to, found by a linear scan of the
  // input.
  for (const auto& key : decision.notRecorded)
    for (const auto& view : input.views)
      if (view.key == key) notRecorded_[key] = view.restrictedTo;

  const auto take = [&](const std::string& key) {
    bool taken = false;
    // A registry failure is logged and counts as not taken; a taken value of false means the
    // registry did not grant the view.
    if (!registry.TryTake(key, taken, errorText)) {
      Log(errorText);
      return false;
    }
    if (!taken) return false;
    steps.record(key);
    return true;
  };
  // Restricted views do not count against the room.
  for (const auto& key : decision.takeRestricted) take(key);
  std::size_t taken = 0;
  for (const auto& key : decision.candidates) {
    // A room of 0 takes no candidate, and a take that fails uses up no room, so the next candidate
    // is tried.
    if (taken == decision.room) break;
    if (take(key)) ++taken;
  }
}

const std::map<std::string, std::string>& ViewSharing::NotRecorded() const {
  VISTRELON_ASSERT_OWNER_THREAD(context_.owner);
  return notRecorded_;
}

}  // namespace recorder
