// Three vistrelon-recorder processes, each with its own home and name, on one PostgreSQL
// database split nine views of one RTSP test camera: each records its share; one killed with
// SIGKILL or stopped with SIGSTOP loses its views to the others (and the stopped one writes none
// of them when it wakes); the killed one started again takes its share back. In the one index
// no view is ever recorded by two recorders at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "data/footage/RecordingIndex.h"
#include "data/registry/RecorderStatus.h"
#include "services/WallClock.h"
#include "support/NetworkNamespace.h"
#include "support/PostgresServer.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One recorder: its home, its process and what it said it records.
struct Station {
  std::string name;
  testsupport::TempDir home;
  std::unique_ptr<testsupport::ChildProcess> process;
  std::vector<std::string> lines;
  std::set<std::string> recording;  // descriptions, as its lines say now
  // Another machine: the command that runs the recorder there (empty: this machine).
  std::vector<std::string> elsewhere;

  std::vector<std::string> Env() const {
    return {"env", "VISTRELON_HOME=" + home.Path(), "HOME=" + home.Path(),
            "XDG_CONFIG_HOME=" + home.Path() + "config", "PGPASSFILE=" + home.Path() + "pgpass"};
  }
  void Start() {
    std::vector<std::string> argv = elsewhere;
    const std::vector<std::string> env = Env();
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(buildpaths::Recorder());
    argv.push_back("--name");
    argv.push_back(name);
    process = std::make_unique<testsupport::ChildProcess>(argv);
    recording.clear();
  }
  void Take(const std::string& line) {
    lines.push_back(line);
    static const char* const kEnds[] = {"leaving to another recorder ",
                                        "lease ran out, stopped recording ",
                                        "lost the database, stopped recording ",
                                        "no longer recording ", "camera changed, restarting "};
    if (line.rfind("recording ", 0) == 0) recording.insert(line.substr(10));
    for (const char* end : kEnds)
      if (line.rfind(end, 0) == 0) recording.erase(line.substr(std::string(end).size()));
  }
};

class RecorderShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
    SKIP_WITHOUT_PEER(testsupport::HavePostgres(),
                      "PostgreSQL 15 server (Debian package postgresql)");
    StartServer();
    if (!server_) return;
    for (const char* name : {"rec-A", "rec-B", "rec-C"}) {
      auto station = std::make_unique<Station>();
      station->name = name;
      std::ofstream(station->home.Path() + "~vistrelon_S.INI")
          << "[Recorder]\nSegmentSeconds=10\nRoot=" << station->home.Path() << "rec\n"
          << "[Database]\nURL=" << url_ << "\n";
      stations_.push_back(std::move(station));
    }
  }

  // Reads every running recorder's lines (their pipes must never fill) until the condition
  // holds; false when it did not within the time.
  bool Until(const std::function<bool()>& condition, std::chrono::seconds within) {
    const auto end = Clock::now() + within;
    while (true) {
      for (auto& s : stations_) {
        if (!s->process || !s->process->Running()) continue;
        std::string line;
        while (s->process->ReadLine(line, 20ms)) s->Take(line);
      }
      if (condition()) return true;
      if (Clock::now() >= end) return false;
    }
  }
  // Whether the stations given record all nine views between them, each once, and at most
  // `most` each.
  bool Spread(const std::vector<Station*>& among, std::size_t most) const {
    std::multiset<std::string> all;
    for (const Station* s : among) {
      if (s->recording.size() > most) return false;
      all.insert(s->recording.begin(), s->recording.end());
    }
    if (all.size() != views_.size()) return false;
    for (const auto& [key, description] : views_)
      if (all.count(description) != 1) return false;
    return true;
  }
  // A view of the camera, added through the first station's home; its key.
  virtual void StartServer() {
    server_ = std::make_unique<testsupport::PostgresServer>();
    url_ = server_->Url();
  }

  std::string AddView(int port, const std::string& description,
                      const std::string& host = "127.0.0.1") {
    std::vector<std::string> argv = stations_[0]->Env();
    for (const std::string& arg :
         {std::string(buildpaths::Cli()), std::string("add-view"), std::string("--description"),
          description, std::string("--host"), host, std::string("--protocol"), std::string("rtsp"),
          std::string("--port"), std::to_string(port), std::string("--path"), std::string("/cam"),
          std::string("--record"), std::string("continuous")})
      argv.push_back(arg);
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(argv, out), 0) << out;
    const auto at = out.find("(key ");
    EXPECT_NE(at, std::string::npos) << out;
    if (at == std::string::npos) return "";
    views_[out.substr(at + 5, 32)] = description;
    return out.substr(at + 5, 32);
  }
  bool OpenDatabase() const {
    std::string error;
    const bool ok = vistrelon::ADSInitializeAt(stations_[0]->home.Path() + "Data", error, url_);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // Every row of the one index the recorders share.
  std::vector<vistrelon::RecordingRow> Index() const {
    std::vector<vistrelon::RecordingRow> rows;
    std::string error;
    EXPECT_TRUE(vistrelon::ADSInitializeAt(stations_[0]->home.Path() + "Data", error, url_))
        << error;
    EXPECT_TRUE(vistrelon::SelectRecordings("", INT64_MIN, INT64_MAX, rows, error)) << error;
    vistrelon::ADSFinalize();
    return rows;
  }
  static double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  }

  std::unique_ptr<testsupport::PostgresServer> server_;
  std::string url_;  // the database, as every recorder reaches it
  std::vector<std::unique_ptr<Station>> stations_;
  std::map<std::string, std::string> views_;  // key -> description
};

TEST_F(RecorderShareTest, NineViewsAreSplitAndMoveWhenARecorderDiesOrFreezes) {
  testsupport::RtspCamera camera({"--rate", "10", "--key-interval", "10"});
  Station& a = *stations_[0];
  Station& b = *stations_[1];
  Station& c = *stations_[2];
  // The views, added through A's home into the database all three share.
  for (int i = 1; i <= 9; ++i)
    ASSERT_FALSE(AddView(camera.Port(), "Cam" + std::to_string(i)).empty());
  for (Station* s : {&a, &b, &c}) s->Start();
  auto started = Clock::now();
  ASSERT_TRUE(Until(
      [&] {
        return Spread({&a, &b, &c}, 3);
      },
      90s))
      << a.recording.size() << " " << b.recording.size() << " " << c.recording.size();
  std::printf("[ figures  ] three recorders started: 3/3/3 after %.1f s\n", Seconds(started));

  // SIGKILL: its session ends with it, and the others take its views at their next beat.
  const std::set<std::string> ofC = c.recording;
  ASSERT_NE(c.process->Stop(SIGKILL), 0);
  const std::int64_t killedAtMs = vistrelon::WallClockMs();
  c.recording.clear();
  auto killed = Clock::now();
  ASSERT_TRUE(Until([&] { return Spread({&a, &b}, 5); }, 60s));
  const double afterKill = Seconds(killed);
  std::printf("[ figures  ] after SIGKILL its %zu views were taken in %.1f s\n", ofC.size(),
              afterKill);
  EXPECT_LE(afterKill, 15.0);

  // SIGSTOP: its connection stays, so does its lock, until A finds its beat stale and ends its
  // session; A alone then records all nine.
  const std::set<std::string> ofB = b.recording;
  ASSERT_EQ(::kill(b.process->Pid(), SIGSTOP), 0);
  const std::int64_t frozenAtMs = vistrelon::WallClockMs();
  auto frozen = Clock::now();
  ASSERT_TRUE(Until([&] { return Spread({&a}, 9); }, 90s));
  const double afterStop = Seconds(frozen);
  std::printf("[ figures  ] after SIGSTOP its %zu views were taken in %.1f s\n", ofB.size(),
              afterStop);
  EXPECT_LE(afterStop, 30.0);
  ASSERT_EQ(::kill(b.process->Pid(), SIGCONT), 0);
  const std::int64_t wokenAtMs = vistrelon::WallClockMs();
  // Woken, it stops each view it had, on its own, before anything else; then it registers
  // again (a second time since it started) and takes a share.
  const auto said = [&](const std::string& text) {
    return std::count(b.lines.begin(), b.lines.end(), text);
  };
  const bool woke = Until(
      [&] {
        for (const auto& description : ofB)
          if (!said("lease ran out, stopped recording " + description)) return false;
        return said("registered in the database as rec-B") >= 2 && b.recording.size() >= 4;
      },
      90s);
  for (const auto& description : ofB)
    EXPECT_EQ(said("lease ran out, stopped recording " + description), 1) << description;
  ASSERT_TRUE(woke) << b.recording.size();

  // C again, under its name: it takes its share back.
  c.Start();
  auto restarted = Clock::now();
  ASSERT_TRUE(Until(
      [&] {
        return Spread({&a, &b, &c}, 3);
      },
      90s))
      << a.recording.size() << " " << b.recording.size() << " " << c.recording.size();
  std::printf("[ figures  ] C started again: 3/3/3 after %.1f s\n", Seconds(restarted));
  Until([] { return false; }, 3s);  // a few seconds of footage under the last split
  for (Station* s : {&a, &b, &c}) EXPECT_EQ(s->process->Stop(SIGTERM), 0) << s->name;

  // Every row of every index: no view by two recorders at overlapping times.
  struct Span {
    std::string recorder;
    std::int64_t start, end;
  };
  std::map<std::string, std::vector<Span>> byView;
  const std::set<std::string> names = {a.name, b.name, c.name};
  for (const auto& row : Index()) {
    EXPECT_EQ(names.count(row.Recorder), 1u) << row.Recorder;
    // Every row is complete, but those the killed recorder left: its rescan at the restart
    // completes them unless the kill fell within a segment's first moment (unreadable file).
    if (row.Recorder != c.name || row.StartMs > killedAtMs) {
      EXPECT_FALSE(row.Open) << row.Recorder << " " << views_[row.ViewGUID] << " " << row.FilePath;
    }
    byView[row.ViewGUID].push_back({row.Recorder, row.StartMs, row.EndMs});
    // The frozen recorder wrote nothing of the views it lost after it was stopped.
    if (row.Recorder == b.name && ofB.count(views_[row.ViewGUID]) && row.StartMs < frozenAtMs) {
      EXPECT_LE(row.EndMs, frozenAtMs + 1000) << views_[row.ViewGUID];
    }
    if (row.Recorder == b.name && row.StartMs >= frozenAtMs) {
      EXPECT_GE(row.StartMs, wokenAtMs);
    }
  }
  EXPECT_EQ(byView.size(), 9u);
  std::size_t recorders = 0;
  for (auto& [view, spans] : byView) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& x, const Span& y) { return x.start < y.start; });
    for (std::size_t i = 0; i + 1 < spans.size(); ++i)
      EXPECT_LE(spans[i].end, spans[i + 1].start) << views_[view] << ": " << spans[i].recorder
                                                  << " and " << spans[i + 1].recorder << " overlap";
    std::set<std::string> writers;
    for (const auto& span : spans) writers.insert(span.recorder);
    recorders += writers.size();
  }
  std::printf("[ figures  ] handovers over the run (recorders per view beyond the first): %zu\n",
              recorders - byView.size());
}

// A view that names its recorder is that recorder's alone, beyond its share; one that names a
// recorder that is not running is recorded by nobody, and the status says so under that name.
TEST_F(RecorderShareTest, AViewNamingARecorderIsItsAloneAndNotRecordedWhileItIsAway) {
  testsupport::RtspCamera camera({"--rate", "10", "--key-interval", "10"});
  Station& a = *stations_[0];
  Station& b = *stations_[1];
  const std::string free = AddView(camera.Port(), "Free");
  const std::string ofB = AddView(camera.Port(), "OfB");
  const std::string ofZ = AddView(camera.Port(), "OfZ");
  ASSERT_TRUE(OpenDatabase());
  {
    std::vector<vistrelon::TCameraViewRec> all;
    std::string error;
    ASSERT_TRUE(vistrelon::SelectAllCameraViews(all, error)) << error;
    for (auto& v : all) {
      if (v.ViewGUID == ofB) v.Recorder = "REC-B";  // names compare without case
      if (v.ViewGUID == ofZ) v.Recorder = "rec-Z";
      if (v.ViewGUID == ofB || v.ViewGUID == ofZ) {
        ASSERT_TRUE(vistrelon::Exec_CA_VIEW_Mod_URL(v, error)) << error;
      }
    }
  }
  vistrelon::ADSFinalize();

  a.Start();
  b.Start();
  ASSERT_TRUE(Until(
      [&] {
        return b.recording.count("OfB") &&
               a.recording.count("Free") + b.recording.count("Free") == 1;
      },
      60s));
  const auto statusOfZ = [&] {
    std::vector<vistrelon::RecorderStatusRow> rows;
    std::string error;
    if (!OpenDatabase()) return false;
    EXPECT_TRUE(vistrelon::SelectRecorderStatus(rows, error)) << error;
    vistrelon::ADSFinalize();
    for (const auto& row : rows)
      if (row.ViewGUID == ofZ && row.Recorder == "rec-Z" &&
          row.State == vistrelon::kStateNotRecorded)
        return true;
    return false;
  };
  ASSERT_TRUE(Until(statusOfZ, 60s));
  // Settled: B's own view is its share, so the free one is A's (B gives it up if it had it).
  EXPECT_TRUE(Until(
      [&] {
        return a.recording == std::set<std::string>{"Free"} &&
               b.recording == std::set<std::string>{"OfB"};
      },
      30s))
      << a.recording.size() << " " << b.recording.size();
  // A few more beats: nothing changes hands.
  Until([] { return false; }, 12s);
  EXPECT_EQ(a.recording, std::set<std::string>{"Free"});
  EXPECT_EQ(b.recording, std::set<std::string>{"OfB"});
  for (Station* s : {&a, &b}) EXPECT_EQ(s->process->Stop(SIGTERM), 0) << s->name;
  for (const auto& line : a.lines) {
    EXPECT_NE(line, "recording OfB");
    EXPECT_NE(line, "recording OfZ");
  }
  for (const auto& line : b.lines) EXPECT_NE(line, "recording OfZ");
  std::size_t rowsOfB = 0;
  std::set<std::string> freeBy;
  for (const auto& row : Index()) {
    EXPECT_NE(row.ViewGUID, ofZ);
    if (row.ViewGUID == ofB) {
      EXPECT_EQ(row.Recorder, b.name);
      ++rowsOfB;
    }
    if (row.ViewGUID == free) freeBy.insert(row.Recorder);
  }
  EXPECT_GE(rowsOfB, 1u);
  EXPECT_FALSE(freeBy.empty());
}

// A machine that vanishes (its network goes, as with a power cut: no reset, no answer): the
// server ends its session when its keepalive gets no answer, which frees its views, and the
// other recorder takes them at its next look.
class RecorderVanishTest : public RecorderShareTest {
 protected:
  void StartServer() override {
    SKIP_WITHOUT_PEER(testsupport::HaveNetworkNamespaces(),
                      "network namespaces (root and the ip program of iproute2)");
    network_ = std::make_unique<testsupport::NetworkNamespace>();
    server_ = std::make_unique<testsupport::PostgresServer>(
        testsupport::PostgresServer::Login::trust, "", network_->HostAddress());
    url_ = server_->UrlOn(network_->HostAddress());
  }
  // The recorders and the server go before the network they are on.
  void TearDown() override {
    stations_.clear();
    server_.reset();
    network_.reset();
  }
  std::unique_ptr<testsupport::NetworkNamespace> network_;
};

TEST_F(RecorderVanishTest, TheViewsOfAMachineThatVanishesMoveToTheOthers) {
  // The camera answers on this machine's address on the small network, which both reach.
  testsupport::RtspCamera camera({"--rate", "10", "--key-interval", "10", "--address", "0.0.0.0"});
  Station& gone = *stations_[0];
  Station& stays = *stations_[1];
  for (int i = 1; i <= 4; ++i)
    ASSERT_FALSE(
        AddView(camera.Port(), "Cam" + std::to_string(i), network_->HostAddress()).empty());
  gone.elsewhere = network_->Inside({});
  gone.Start();
  stays.Start();
  ASSERT_TRUE(Until(
      [&] {
        return Spread({&gone, &stays}, 2);
      },
      90s))
      << gone.recording.size() << " " << stays.recording.size();
  const std::set<std::string> ofGone = gone.recording;

  network_->CutOff();
  const auto cut = Clock::now();
  const std::int64_t cutAtMs = vistrelon::WallClockMs();
  ASSERT_TRUE(Until([&] { return stays.recording.size() == 4; }, 60s)) << stays.recording.size();
  const double took = Seconds(cut);
  std::printf("[ figures  ] a vanished machine's views recorded by the other after %.1f s\n", took);
  // 8 s until the server gives the silent session up, then at most 5 s until the other's next
  // look takes them.
  EXPECT_LE(took, 15.0);

  // The vanished one wrote nothing of them since (its lease ran out, its cameras are gone too).
  for (const auto& row : Index()) {
    if (row.Recorder == gone.name && ofGone.count(views_[row.ViewGUID])) {
      EXPECT_LE(row.EndMs, cutAtMs + 14000) << views_[row.ViewGUID];
    }
  }
  EXPECT_EQ(stays.process->Stop(SIGTERM), 0);
  gone.process->Stop(SIGKILL);
}

}  // namespace
