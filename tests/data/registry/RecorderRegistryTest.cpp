// Recorders sharing one PostgreSQL database: registration, views held by advisory locks and
// leases, and the end of recorders that die or stop beating, against a real server that the
// suite starts for itself. Liveness times are short here; every wait is for a condition.
#include "data/registry/RecorderRegistry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "data/engine/PgConnection.h"
#include "support/PostgresServer.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using testsupport::PostgresServer;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string Cased(std::string text, int (*to)(int)) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [to](unsigned char c) { return static_cast<char>(to(c)); });
  return text;
}

constexpr const char* kPeer = "PostgreSQL 15 server (Debian package postgresql)";

// True as soon as the condition holds, false when it did not within the time.
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds within = 60s) {
  const auto deadline = Clock::now() + within;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// Each test on a fresh database of the program's one server.
class RecorderRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PEER(testsupport::HavePostgres(), kPeer);
    url_ = PostgresServer::Shared().NewDatabase();
    // The recorders' tables are made as every program opening the database makes them.
    testsupport::TempDir folder;
    std::string error;
    ASSERT_TRUE(ADSInitializeWithTables(folder.Path(), error, url_)) << error;
    ADSFinalize();
  }

  // Names and keys of this test alone: the suite's tests share one server, in any order.
  static std::string Unique(const std::string& what) {
    static std::atomic<int> counter{0};
    return what + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  }

  static std::unique_ptr<RecorderRegistry> Registered(const std::string& name,
                                                      RegistryTimes times = {}) {
    auto registry = std::make_unique<RecorderRegistry>(times);
    std::string error;
    EXPECT_TRUE(registry->Register(url_, name, "host-of-" + name, error)) << error;
    return registry;
  }

  static bool Take(RecorderRegistry& registry, const std::string& view) {
    bool taken = false;
    std::string error;
    EXPECT_TRUE(registry.TryTake(view, taken, error)) << error;
    return taken;
  }

  // The live recorder of that name as another one sees it; null when it is not live.
  static std::unique_ptr<LiveRecorder> LiveAs(RecorderRegistry& seer, const std::string& name) {
    std::vector<LiveRecorder> live;
    std::string error;
    EXPECT_TRUE(seer.LiveRecorders(live, error)) << error;
    for (const auto& r : live)
      if (r.name == name) return std::make_unique<LiveRecorder>(r);
    return nullptr;
  }

  static std::string HolderOf(RecorderRegistry& seer, const std::string& view) {
    std::map<std::string, std::string> holders;
    std::string error;
    EXPECT_TRUE(seer.Holders(holders, error)) << error;
    const auto it = holders.find(view);
    return it == holders.end() ? "" : it->second;
  }

  // Ends a recorder's server session from outside, as a dead machine's session ends.
  static void EndSession(int pid) {
    PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Open(url_, error)) << error;
    PgRows rows;
    ASSERT_TRUE(admin.Exec("SELECT pg_terminate_backend($1::integer, 5000)", {std::to_string(pid)},
                           rows, error))
        << error;
    ASSERT_EQ(rows.rows, (std::vector<std::vector<std::string>>{{"t"}}));
  }

  static std::string url_;
};
std::string RecorderRegistryTest::url_;

TEST_F(RecorderRegistryTest, AViewHeldByOneIsNotTakenByAnotherUntilGivenUp) {
  const std::string a = Unique("a"), b = Unique("b"), view = Unique("VIEW");
  auto ra = Registered(a);
  auto rb = Registered(b);
  ASSERT_TRUE(ra->Registered() && rb->Registered());

  EXPECT_TRUE(Take(*ra, view));
  EXPECT_TRUE(Take(*ra, view)) << "taking a view held already is no second lock";
  EXPECT_FALSE(Take(*rb, view));
  // The lock is on the key whatever its case.
  EXPECT_FALSE(Take(*rb, Cased(view, ::tolower)));
  EXPECT_EQ(HolderOf(*rb, view), a);
  auto seen = LiveAs(*rb, a);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->views, 1u);
  EXPECT_EQ(seen->host, "host-of-" + a);
  EXPECT_EQ(ra->Held(), (std::set<std::string>{view}));

  std::string error;
  ASSERT_TRUE(ra->GiveUp(view, error)) << error;
  EXPECT_TRUE(ra->Held().empty());
  EXPECT_EQ(HolderOf(*rb, view), "");
  EXPECT_TRUE(Take(*rb, view));
  EXPECT_EQ(HolderOf(*ra, view), b);
  // Given up once, held once: the first lock taken twice would still hold it.
  EXPECT_FALSE(Take(*ra, view));
}

TEST_F(RecorderRegistryTest, ARecorderThatEndsInAnyWayFreesItsViewsAtOnce) {
  enum class End { unregister, destroy, sessionEnded };
  for (const End end : {End::unregister, End::destroy, End::sessionEnded}) {
    SCOPED_TRACE(static_cast<int>(end));
    const std::string a = Unique("a"), b = Unique("b"), view = Unique("VIEW");
    auto ra = Registered(a);
    auto rb = Registered(b);
    ASSERT_TRUE(Take(*ra, view));
    ASSERT_FALSE(Take(*rb, view));
    std::string error;
    switch (end) {
      case End::unregister:
        ASSERT_TRUE(ra->Unregister(error)) << error;
        EXPECT_FALSE(ra->Registered());
        break;
      case End::destroy:
        ra.reset();
        break;
      case End::sessionEnded:
        EndSession(ra->BackendPid());
        break;
    }
    // Not live any more, though its last beat is fresh.
    EXPECT_EQ(LiveAs(*rb, a), nullptr);
    EXPECT_EQ(HolderOf(*rb, view), "");
    EXPECT_TRUE(Take(*rb, view));
    if (end == End::sessionEnded) {
      error.clear();
      EXPECT_FALSE(ra->Heartbeat(error));
      EXPECT_EQ(error.rfind("Heartbeat exception: ", 0), 0u) << error;
      EXPECT_FALSE(ra->Registered());
      EXPECT_TRUE(ra->Held().empty());
      EXPECT_FALSE(ra->LeaseValid());
    }
  }
}

TEST_F(RecorderRegistryTest, ARecorderThatStopsBeatingIsEndedAndItsViewsGoToTheOthers) {
  const RegistryTimes times{200ms, 1500ms};
  const std::string a = Unique("frozen"), b = Unique("b"), view = Unique("VIEW");
  auto ra = Registered(a, times);
  auto rb = Registered(b, times);
  ASSERT_TRUE(Take(*ra, view));
  ASSERT_TRUE(ra->LeaseValid());

  // A beats no more, as a recorder stopped by SIGSTOP: its connection stays, so does its lock,
  // until B's beats find it stale and end its session.
  Clock::time_point takenAt{};
  ASSERT_TRUE(Eventually([&] {
    std::string error;
    EXPECT_TRUE(rb->Heartbeat(error)) << error;
    if (!Take(*rb, view)) return false;
    takenAt = Clock::now();
    return true;
  }));
  // Before anybody else could take the view, A's own lease had told it to stop writing.
  EXPECT_LE(ra->LeaseValidUntil(), takenAt);
  EXPECT_FALSE(ra->LeaseValid());
  EXPECT_EQ(LiveAs(*rb, a), nullptr);
  EXPECT_EQ(HolderOf(*rb, view), b);

  // Woken, it finds that it lost everything.
  std::string error;
  EXPECT_FALSE(ra->Heartbeat(error));
  EXPECT_EQ(error.rfind("Heartbeat exception: ", 0), 0u) << error;
  EXPECT_FALSE(ra->Registered());
  EXPECT_TRUE(ra->Held().empty());
  bool taken = true;
  EXPECT_FALSE(ra->TryTake(view, taken, error));
  EXPECT_FALSE(taken);
  EXPECT_EQ(error, "TryTake exception: this recorder is not registered");

  // Registered again under its name, it is an ordinary recorder once more.
  ra = Registered(a, times);
  EXPECT_FALSE(Take(*ra, view));
  EXPECT_NE(LiveAs(*rb, a), nullptr);
}

TEST_F(RecorderRegistryTest, BeatsKeepTheLeaseAndItRunsOutWithoutThem) {
  const RegistryTimes times{200ms, 3000ms};
  const std::string a = Unique("a"), b = Unique("b"), view = Unique("VIEW");
  auto ra = Registered(a, times);
  auto rb = Registered(b, times);
  ASSERT_TRUE(Take(*ra, view));

  // Beats for twice the live time: the lease and the hold go on.
  const auto until = Clock::now() + 2 * times.live;
  while (Clock::now() < until) {
    std::string error;
    ASSERT_TRUE(ra->Heartbeat(error)) << error;
    ASSERT_TRUE(rb->Heartbeat(error)) << error;
    ASSERT_TRUE(ra->LeaseValid());
    ASSERT_EQ(HolderOf(*rb, view), a);
    std::this_thread::sleep_for(times.heartbeat);
  }
  // Without beats the local lease ends first, then the others see the hold end.
  ASSERT_TRUE(Eventually([&] { return !ra->LeaseValid(); }, 30s));
  ASSERT_TRUE(Eventually([&] { return HolderOf(*rb, view).empty(); }, 30s));
  std::string error;
  bool taken = true;
  EXPECT_FALSE(ra->TryTake(Unique("OTHER"), taken, error));
  EXPECT_EQ(error, "TryTake exception: this recorder's lease ran out");
  // A beat that gets through (nobody ended it meanwhile) renews it; B, which stopped beating
  // as well (a moment after A), is ended by A's beats once its own last one is old enough.
  ASSERT_TRUE(ra->Heartbeat(error)) << error;
  EXPECT_TRUE(ra->LeaseValid());
  EXPECT_EQ(HolderOf(*ra, view), a);
  EXPECT_TRUE(Eventually([&] {
    EXPECT_TRUE(ra->Heartbeat(error)) << error;
    return LiveAs(*ra, b) == nullptr;
  }));
  EXPECT_FALSE(rb->Heartbeat(error));
  EXPECT_FALSE(rb->Registered());
}

TEST_F(RecorderRegistryTest, OneNameIsOneRecorderWhileItLives) {
  const std::string name = Unique("site-recorder");
  auto first = Registered(name);
  RecorderRegistry second;
  std::string error;
  EXPECT_FALSE(second.Register(url_, Cased(name, ::toupper), "other", error));
  EXPECT_EQ(
      error.rfind("Register exception: a recorder named " + name + " is running on host-of-", 0),
      0u)
      << error;
  EXPECT_FALSE(second.Registered());

  // Killed (its session gone with it), it may start again at once under the same name.
  const std::string view = Unique("VIEW");
  ASSERT_TRUE(Take(*first, view));
  EndSession(first->BackendPid());
  error.clear();
  ASSERT_TRUE(second.Register(url_, name, "other", error)) << error;
  EXPECT_TRUE(second.LeaseValid());
  bool taken = false;
  ASSERT_TRUE(second.TryTake(view, taken, error)) << error;
  EXPECT_TRUE(taken);
}

TEST_F(RecorderRegistryTest, BadUseIsReportedWithTheOperationsName) {
  RecorderRegistry registry;
  std::string error;
  EXPECT_FALSE(registry.Register("mysql://host/db", "r", "h", error));
  EXPECT_EQ(error.rfind("Register exception: PgConnection exception: ", 0), 0u) << error;
  EXPECT_FALSE(registry.Register(url_, "", "h", error));
  EXPECT_EQ(error, "Register exception: a recorder needs a name");
  EXPECT_FALSE(registry.Heartbeat(error));
  EXPECT_EQ(error, "Heartbeat exception: this recorder is not registered");
  std::vector<LiveRecorder> live;
  EXPECT_FALSE(registry.LiveRecorders(live, error));
  EXPECT_EQ(error, "LiveRecorders exception: this recorder is not registered");
  std::map<std::string, std::string> holders;
  EXPECT_FALSE(registry.Holders(holders, error));
  EXPECT_EQ(error, "Holders exception: this recorder is not registered");
  // A closed port: the connection's own reason, and nothing registered.
  testsupport::ReservedPort closed;
  EXPECT_FALSE(registry.Register("postgresql://vistrelon@127.0.0.1:" + closed.Text() + "/vistrelon",
                                 "r", "h", error));
  EXPECT_EQ(error.rfind("Register exception: PgConnection exception: ", 0), 0u) << error;
  EXPECT_FALSE(registry.Registered());
}

}  // namespace
}  // namespace vistrelon
