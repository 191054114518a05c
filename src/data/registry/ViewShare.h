// How recorders that share one camera database split the views marked for recording: the
// decision alone, from what the database says, without any I/O. A view restricted to one
// recorder is that recorder's only; the others are spread so that no recorder holds more than
// its share (the views that can be recorded, divided by the live recorders, rounded up). A
// recorder above its share gives views up only as far as the others below their share can take
// them, so that views do not wander between recorders that are all at their share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vistrelon {

struct ShareView {
  std::string key;
  std::string restrictedTo;  // the only recorder that may record it; empty: any
  std::string heldBy;        // the live recorder that holds it now; empty: none
};

struct ShareInput {
  std::vector<ShareView> views;   // marked for recording and enabled
  std::vector<std::string> live;  // the names of the live recorders (this one among them)
  std::string self;               // this recorder's name
};

struct ShareDecision {
  std::size_t share = 0;  // the most views a recorder should hold
  // Views restricted to this recorder that it does not hold: take each.
  std::vector<std::string> takeRestricted;
  // Views anybody may record that nobody live holds, in the order to try them; take them until
  // `room` are taken (a view another recorder takes meanwhile is skipped).
  std::vector<std::string> candidates;
  std::size_t room = 0;
  // Views this recorder holds and lets go: restricted to another recorder, no longer marked,
  // or above its share while another live recorder is below its own.
  std::vector<std::string> giveUp;
  // Views restricted to a recorder that is not live: nobody records them.
  std::vector<std::string> notRecorded;
};

// Names of recorders compare without regard to case or surrounding blanks (host names): the key
// a name is compared and looked up by.
std::string RecorderNameKey(const std::string& name);
bool SameRecorder(const std::string& a, const std::string& b);

ShareDecision DecideViewShare(const ShareInput& input, const std::vector<std::string>& held);

}  // namespace vistrelon
