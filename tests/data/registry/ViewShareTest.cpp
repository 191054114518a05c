// How recorders split the marked views: single decisions as a table, and whole rounds of
// several recorders that must settle with every view recorded once and then stay still.
#include "data/registry/ViewShare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vistrelon {
namespace {

using Keys = std::vector<std::string>;

// "key", "key>B" (restricted to B), "key@A" (held by A), "key>B@A".
ShareView View(const std::string& text) {
  ShareView view;
  std::string rest = text;
  // '@' is split off before '>', so "v1>B@A" gives heldBy "A", then restrictedTo "B" and key "v1";
  // a text with neither stays a bare key.
  const auto at = rest.find('@');
  if (at != std::string::npos) {
    view.heldBy = rest.substr(at + 1);
    rest = rest.substr(0, at);
  }
  const auto gt = rest.find('>');
  if (gt != std::string::npos) {
    view.restrictedTo = rest.substr(gt + 1);
    rest = rest.substr(0, gt);
  }
  view.key = rest;
  return view;
}

// held is what self holds before deciding and may name keys no longer among views; the fields
// after it are the expected decision.
struct Case {
  const char* name;
  Keys views;
  Keys live;
  const char* self;
  Keys held;
  std::size_t share;
  Keys takeRestricted;
  Keys candidates;
  std::size_t room;
  Keys giveUp;
  Keys notRecorded;
};

Keys Sorted(Keys keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(ViewShareTest, DecisionsFollowTheShare) {
  // Worked share: 7 views over 3 live recorders give 3, the count rounded up. Views restricted to
  // a recorder count toward its share: in that case B's two restricted views and A's two held ones
  // already meet a share of 2, so A takes nothing.
  const Case cases[] = {
      {"alone takes everything",
       {"v1", "v2", "v3"},
       {"A"},
       "A",
       {},
       3,
       {},
       {"v1", "v2", "v3"},
       3,
       {},
       {}},
      {"share rounds up: 7 views, 3 recorders",
       {"v1", "v2", "v3", "v4", "v5", "v6", "v7"},
       {"A", "B", "C"},
       "A",
       {},
       3,
       {},
       {"v1", "v2", "v3", "v4", "v5", "v6", "v7"},
       3,
       {},
       {}},
      {"views held by live others are no candidates",
       {"v1@B", "v2@C", "v3", "v4"},
       {"A", "B", "C"},
       "A",
       {},
       2,
       {},
       {"v3", "v4"},
       2,
       {},
       {}},
      {"a view held by a recorder that is not live is free",
       {"v1@Z", "v2@A"},
       {"A", "B"},
       "A",
       {"v2"},
       1,
       {},
       {},
       0,
       {},
       {}},
      {"below share with a dead holder's view",
       {"v1@Z", "v2@B", "v3@B"},
       {"A", "B"},
       "A",
       {},
       2,
       {},
       {"v1"},
       2,
       {},
       {}},
      {"at share: nothing moves",
       {"v1@A", "v2@A", "v3@B", "v4@B"},
       {"A", "B"},
       "A",
       {"v1", "v2"},
       2,
       {},
       {},
       0,
       {},
       {}},
      {"at share while another is one below: nothing moves (no ping-pong)",
       {"v1@A", "v2@A", "v3@B"},
       {"A", "B"},
       "A",
       {"v1", "v2"},
       2,
       {},
       {},
       0,
       {},
       {}},
      {"above share gives up what a newcomer lacks, the last keys",
       {"v1@A", "v2@A", "v3@A", "v4@A"},
       {"A", "B"},
       "A",
       {"v1", "v2", "v3", "v4"},
       2,
       {},
       {},
       0,
       {"v4", "v3"},
       {}},
      {"above share keeps views when free ones fill the others",
       {"v1@A", "v2@A", "v3@A", "v4", "v5"},
       {"A", "B", "C"},
       "A",
       {"v1", "v2", "v3"},
       2,
       {},
       {},
       0,
       {"v3"},
       {}},
      {"above share, nobody below: keeps",
       {"v1@A", "v2@A", "v3@A", "v4@B", "v5@B"},
       {"A", "B"},
       "A",
       {"v1", "v2", "v3"},
       3,
       {},
       {},
       0,
       {},
       {}},
      {"restricted to self is taken beyond the share",
       {"v1>A", "v2>A", "v3>A", "v4@B"},
       {"A", "B"},
       "a",
       {},
       2,
       {"v1", "v2", "v3"},
       {},
       0,
       {},
       {}},
      {"restricted to another is never a candidate and is given up",
       {"v1>B@A", "v2>B", "v3"},
       {"A", "B"},
       "A",
       {"v1"},
       2,
       {},
       {"v3"},
       2,
       {"v1"},
       {}},
      {"restricted to a recorder that is not live: not recorded, given up",
       {"v1>Z@A", "v2>Z", "v3"},
       {"A", "B"},
       "A",
       {"v1"},
       1,
       {},
       {"v3"},
       1,
       {"v1"},
       {"v1", "v2"}},
      {"restricted views count toward their recorder's share",
       {"v1>B", "v2>B", "v3@A", "v4@A"},
       {"A", "B"},
       "A",
       {"v3", "v4"},
       2,
       {},
       {},
       0,
       {},
       {}},
      {"a held view no longer marked is given up",
       {"v1@A"},
       {"A"},
       "A",
       {"v1", "gone"},
       1,
       {},
       {},
       0,
       {"gone"},
       {}},
      {"names compare without case or blanks",
       {"v1> host-b ", "v2@HOST-B"},
       {"host-a", "Host-B"},
       "HOST-A",
       {},
       1,
       {},
       {},
       1,
       {},
       {}},
      {"this recorder counts as live even when the database missed it",
       {"v1", "v2"},
       {"B"},
       "A",
       {},
       1,
       {},
       {"v1", "v2"},
       1,
       {},
       {}},
      {"no views", {}, {"A", "B"}, "A", {}, 0, {}, {}, 0, {}, {}},
  };
  // takeRestricted and notRecorded are compared sorted, so their order is free; candidates and
  // giveUp must match in order, as in giving up "v4" before "v3".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShareInput input;
    for (const auto& v : c.views) input.views.push_back(View(v));
    input.live = c.live;
    input.self = c.self;
    const ShareDecision d = DecideViewShare(input, c.held);
    EXPECT_EQ(d.share, c.share);
    EXPECT_EQ(Sorted(d.takeRestricted), Sorted(c.takeRestricted));
    EXPECT_EQ(d.candidates, c.candidates);
    EXPECT_EQ(d.room, c.room);
    EXPECT_EQ(d.giveUp, c.giveUp);
    EXPECT_EQ(Sorted(d.notRecorded), Sorted(c.notRecorded));
  }
}

// Recorders take turns deciding on what the database says (who holds what), as their looks
// come one after another; the views must settle, each recorded once, within a few rounds.
class Site {
 public:
  // Holds the views with their holders and the live list in join order, standing for the database
  // that all recorders read.
  explicit Site(std::vector<ShareView> views) : views_(std::move(views)) {}

  void Join(const std::string& name) { live_.push_back(name); }
  // Leaving clears the recorder's holds, as its locks end with its session.
  void Leave(const std::string& name) {
    live_.erase(std::find(live_.begin(), live_.end(), name));
    for (auto& v : views_)
      if (v.heldBy == name) v.heldBy.clear();
  }
  // One look of each recorder in turn; true when anything moved.
  bool Round() {
    // Recorders decide in join order, each on the state left by those before it in the same round.
    bool moved = false;
    for (const auto& name : live_) {
      ShareInput input{views_, live_, name};
      Keys held;
      for (const auto& v : views_)
        if (v.heldBy == name) held.push_back(v.key);
      // Give-ups are applied first, then restricted views, then candidates until room views were
      // taken.
      const ShareDecision d = DecideViewShare(input, held);
      for (const auto& key : d.giveUp) {
        Find(key).heldBy.clear();
        moved = true;
      }
      // TryTake comes first so it runs even once moved is true.
      for (const auto& key : d.takeRestricted) moved = TryTake(key, name) || moved;
      std::size_t taken = 0;
      for (const auto& key : d.candidates) {
        if (taken == d.room) break;
        // A candidate taken meanwhile by an earlier recorder is skipped and does not use up room.
        if (!TryTake(key, name)) continue;
        ++taken;
        moved = true;
      }
    }
    return moved;
  }
  // Rounds until nothing moves; the number of rounds that moved something.
  int Settle() {
    // Stops after 21 moving rounds, so a site that never settles returns 21 and fails every limit
    // used here.
    int rounds = 0;
    while (Round()) {
      if (++rounds > 20) break;
    }
    return rounds;
  }
  // Live recorders start at zero so one holding nothing still shows up.
  std::map<std::string, std::size_t> Counts() const {
    std::map<std::string, std::size_t> counts;
    for (const auto& name : live_) counts[name] = 0;
    for (const auto& v : views_)
      if (!v.heldBy.empty()) ++counts[v.heldBy];
    return counts;
  }
  std::size_t Unheld() const {
    return static_cast<std::size_t>(std::count_if(
        views_.begin(), views_.end(), [](const ShareView& v) { return v.heldBy.empty(); }));
  }

 private:
  // Dereferences the match without a check, so callers pass only keys present in views_.
  ShareView& Find(const std::string& key) {
    return *std::find_if(views_.begin(), views_.end(),
                         [&](const ShareView& v) { return v.key == key; });
  }
  // The lock: only a view nobody holds is taken.
  bool TryTake(const std::string& key, const std::string& name) {
    ShareView& v = Find(key);
    if (!v.heldBy.empty()) return false;
    v.heldBy = name;
    return true;
  }
  std::vector<ShareView> views_;
  std::vector<std::string> live_;
};

std::vector<ShareView> FreeViews(int n) {
  std::vector<ShareView> views;
  // Two-digit keys from v10 keep string order and number order alike for up to 90 views.
  for (int i = 0; i < n; ++i) views.push_back({"v" + std::to_string(10 + i), "", ""});
  return views;
}

TEST(ViewShareTest, NineViewsSpreadOverThreeRecordersAndMoveWhenOneDiesAndComesBack) {
  Site site(FreeViews(9));
  site.Join("A");
  site.Join("B");
  site.Join("C");
  EXPECT_LE(site.Settle(), 3);
  EXPECT_EQ(site.Unheld(), 0u);
  for (const auto& [name, count] : site.Counts()) EXPECT_EQ(count, 3u) << name;

  // Nine views over two recorders give a share of 5, hence at most 5 each.
  site.Leave("C");
  EXPECT_LE(site.Settle(), 3);
  EXPECT_EQ(site.Unheld(), 0u);
  for (const auto& [name, count] : site.Counts()) EXPECT_LE(count, 5u) << name;

  // Back again: it gets its share from the two above theirs, and then nothing moves.
  site.Join("C");
  EXPECT_LE(site.Settle(), 4);
  EXPECT_EQ(site.Unheld(), 0u);
  for (const auto& [name, count] : site.Counts()) EXPECT_EQ(count, 3u) << name;
  // A settled site must stay still: one more round moves nothing.
  EXPECT_FALSE(site.Round());
}

TEST(ViewShareTest, UnevenSitesSettleWithEveryRecordableViewHeldOnce) {
  struct Uneven {
    int freeViews;
    Keys restrictedTo;  // one view each
    Keys recorders;
  };
  // In the second site A takes all five views restricted to it beyond the share of 3 (7 views, 3
  // recorders), leaving the two free ones to B and C. In the third, the view restricted to Z,
  // which is not live, is never held.
  const Uneven sites[] = {
      {10, {}, {"A", "B", "C"}},
      {2, {"A", "A", "A", "A", "A"}, {"A", "B", "C"}},
      {5, {"B", "Z"}, {"A", "B"}},
      {1, {}, {"A", "B", "C", "D"}},
      {16, {"C"}, {"A", "B", "C", "D", "E"}},
  };
  for (const Uneven& s : sites) {
    auto views = FreeViews(s.freeViews);
    int i = 0;
    std::size_t dead = 0;
    const std::set<std::string> live(s.recorders.begin(), s.recorders.end());
    // Views restricted to a recorder not among the live ones are counted as dead; they must be
    // exactly the views left unheld.
    for (const auto& to : s.restrictedTo) {
      views.push_back({"r" + std::to_string(i++), to, ""});
      if (!live.count(to)) ++dead;
    }
    Site site(views);
    for (const auto& name : s.recorders) site.Join(name);
    SCOPED_TRACE(std::to_string(s.freeViews) + " free views, " + std::to_string(i) + " restricted");
    EXPECT_LE(site.Settle(), 4);
    EXPECT_EQ(site.Unheld(), dead);
    EXPECT_FALSE(site.Round());
  }
}

}  // namespace
}  // namespace vistrelon
