#include "data/registry/ViewShare.h"

#include <algorithm>
#include <map>
#include <set>

#include "services/IniFile.h"
#include "services/Utilities.h"

namespace vistrelon {

std::string RecorderNameKey(const std::string& name) {
  return AsciiUpper(Trim(name));
}

bool SameRecorder(const std::string& a, const std::string& b) {
  return RecorderNameKey(a) == RecorderNameKey(b);
}

ShareDecision DecideViewShare(const ShareInput& input, const std::vector<std::string>& held) {
  ShareDecision decision;
  const std::string self = RecorderNameKey(input.self);
  std::set<std::string> live;
  for (const auto& name : input.live) live.insert(RecorderNameKey(name));
  live.insert(self);  // it decides, so it lives, whatever the database said a moment ago

  const std::set<std::string> mine(held.begin(), held.end());
  std::set<std::string> marked;
  // Of each live recorder: the views it holds now, and those restricted to it that it does
  // not hold yet (it takes them before anything else).
  std::map<std::string, std::size_t> holds;
  std::map<std::string, std::size_t> owed;
  std::size_t recordable = 0;
  std::vector<std::string> freeUnheld;
  std::vector<std::string> freeMine;
  for (const auto& view : input.views) {
    marked.insert(view.key);
    const std::string only = RecorderNameKey(view.restrictedTo);
    const bool isMine = mine.count(view.key) > 0;
    if (!only.empty() && !live.count(only)) {
      decision.notRecorded.push_back(view.key);
      if (isMine) decision.giveUp.push_back(view.key);
      continue;
    }
    ++recordable;
    if (!only.empty() && only != self) {
      if (isMine)
        decision.giveUp.push_back(view.key);
      else if (RecorderNameKey(view.heldBy) != only)
        ++owed[only];
      if (!isMine && RecorderNameKey(view.heldBy) == only) ++holds[only];
      continue;
    }
    if (isMine) {
      ++holds[self];
      if (only.empty()) freeMine.push_back(view.key);
      continue;
    }
    if (only == self) {
      decision.takeRestricted.push_back(view.key);
      ++holds[self];  // counted as held: it is taken before any other
      continue;
    }
    const std::string holder = RecorderNameKey(view.heldBy);
    if (!holder.empty() && holder != self && live.count(holder))
      ++holds[holder];
    else
      freeUnheld.push_back(view.key);
  }
  for (const auto& key : held)
    if (!marked.count(key)) decision.giveUp.push_back(key);

  decision.share = (recordable + live.size() - 1) / live.size();
  const std::size_t share = decision.share;
  const std::size_t count = holds[self];

  // What the others below their share can take of the views anybody may record, beyond the
  // views restricted to them and those nobody holds now.
  std::size_t wanted = 0;
  for (const auto& name : live) {
    if (name == self) continue;
    const std::size_t has = holds[name] + owed[name];
    if (has < share) wanted += share - has;
  }
  wanted = wanted > freeUnheld.size() ? wanted - freeUnheld.size() : 0;

  if (count > share && wanted > 0) {
    const std::size_t give = std::min({count - share, freeMine.size(), wanted});
    // The last in key order, so that a recorder gives up the same views each time.
    std::sort(freeMine.begin(), freeMine.end());
    for (std::size_t i = 0; i < give; ++i)
      decision.giveUp.push_back(freeMine[freeMine.size() - 1 - i]);
  }
  if (count < share) {
    decision.room = share - count;
    std::sort(freeUnheld.begin(), freeUnheld.end());
    decision.candidates = std::move(freeUnheld);
  }
  return decision;
}

}  // namespace vistrelon
