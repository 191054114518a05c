// vistrelon-recorder as a service: views marked for recording through the command-line tool,
// real RTSP test cameras, the recorder as its own process, the segments read back with ffprobe
// and the index read through the data layer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "data/camera/CameraDb.h"
#include "data/engine/AdsDatabase.h"
#include "data/footage/MotionEventIndex.h"
#include "data/footage/RecordingIndex.h"
#include "engine/codec/JpegCodec.h"
#include "engine/record/SegmentFiles.h"
#include "services/RootPaths.h"
#include "services/Utilities.h"
#include "services/WallClock.h"
#include "support/OnvifCamera.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

#define REQUIRE_RTSP_CAMERA() \
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build")

// The first packet's flag and the number of frames, as ffprobe reads the file.
struct Probed {
  bool ok = false;
  bool firstKey = false;
  std::int64_t frames = 0;
};
Probed FfProbe(const std::string& file) {
  std::string out;
  Probed p;
  if (testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "packet=flags", "-of", "csv=p=0", file},
                              out) != 0)
    return p;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (p.frames == 0) p.firstKey = line[0] == 'K';
    ++p.frames;
  }
  p.ok = p.frames > 0;
  return p;
}

// Whether the file is a JPEG with colour in it (the street's sky and grass), not grey rows.
bool IsColourPicture(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  vistrelon::JpegDecoder decoder;
  vistrelon::Image picture;
  std::string error;
  if (bytes.empty() || !decoder.Decode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size(), picture, error))
    return false;
  int most = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = picture.Row(y) + 3 * x;
      most = std::max({most, std::abs(p[0] - p[1]), std::abs(p[1] - p[2])});
    }
  return most > 40;
}

// A segment's folder and name by its local start time.
std::string LocalName(std::int64_t utcMs) {
  return vistrelon::LocalTimeText(utcMs, "%Y-%m-%d/%H-%M-%S");
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(home_.Path() + "~vistrelon_S.INI")
        << "[Recorder]\nSegmentSeconds=10\nRoot=" << home_.Path() << "rec\n"
        << extraSettings_;
  }
  std::vector<std::string> Env() const {
    return {"env", "VISTRELON_HOME=" + home_.Path(), "HOME=" + home_.Path(),
            "XDG_CONFIG_HOME=" + home_.Path() + "config"};
  }
  std::string AddView(const std::string& description, int port, const std::string& mode) {
    std::vector<std::string> argv = Env();
    for (const std::string& a :
         {std::string(buildpaths::Cli()), std::string("add-view"), std::string("--description"),
          description, std::string("--host"), std::string("127.0.0.1"), std::string("--protocol"),
          std::string("rtsp"), std::string("--port"), std::to_string(port), std::string("--path"),
          std::string("/cam"), std::string("--record"), mode})
      argv.push_back(a);
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(argv, out), 0) << out;
    const auto at = out.find("(key ");
    return at == std::string::npos ? "" : out.substr(at + 5, 32);
  }
  std::unique_ptr<testsupport::ChildProcess> StartRecorder(const std::string& name) {
    std::vector<std::string> argv = Env();
    argv.push_back(buildpaths::Recorder());
    argv.push_back("--name");
    argv.push_back(name);
    return std::make_unique<testsupport::ChildProcess>(argv);
  }
  // Reads the recorder's lines until one holds the text.
  static bool WaitForLine(testsupport::ChildProcess& p, const std::string& text,
                          std::vector<std::string>* lines = nullptr,
                          std::chrono::seconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
      if (!p.ReadLine(line, 500ms)) continue;
      if (lines) lines->push_back(line);
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<vistrelon::RecordingRow> Index(const std::string& view = "") {
    std::vector<vistrelon::RecordingRow> rows;
    std::string error;
    EXPECT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
    EXPECT_TRUE(vistrelon::SelectRecordings(view, INT64_MIN, INT64_MAX, rows, error)) << error;
    vistrelon::ADSFinalize();
    // The index keeps each file relative to its recorder's root; the tests read the file.
    for (auto& row : rows) {
      EXPECT_EQ(row.FilePath.rfind("Recordings/", 0), 0u) << row.FilePath;
      row.FilePath = vistrelon::PathUnderRoot(Root(), row.FilePath);
    }
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
    return rows;
  }
  std::string Root() const { return home_.Path() + "rec/"; }
  // The view "Street" in mode motion on the simulator at mainPort, with the second stream when
  // one is given, recorded through both crossings of the street's script; then what was recorded
  // is checked: each crossing is one event, starting within about a second of it, with its
  // picture and one run of the motion command, and one segment that begins seconds before the
  // event and ends after it; nothing is written between the crossings. Returns the recorder's
  // lines.
  std::vector<std::string> RecordStreet(int mainPort, const std::string& secondStream);

  testsupport::TempDir home_;
  std::string extraSettings_;
};

// Three cameras (H.264, H.265, MJPEG), one of them away for 8 s: every view gets segments of
// about 10 s that begin on key frames and that ffprobe reads; the index rows say what the files
// hold, with times that match their names; the outage is a gap in the index; SIGTERM leaves
// every file complete. A view that is not marked is not recorded.
TEST_F(RecorderTest, RecordsMarkedViewsIntoSegmentsAcrossAnOutage) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera h264({"--rate", "10", "--key-interval", "10"});
  auto h265 = std::make_unique<testsupport::RtspCamera>(
      std::vector<std::string>{"--codec", "h265", "--rate", "10", "--key-interval", "10"});
  testsupport::RtspCamera mjpeg({"--codec", "mjpeg", "--rate", "10"});
  const int h265Port = h265->Port();
  const std::string a = AddView("Gate", h264.Port(), "continuous");
  const std::string b = AddView("Yard", h265Port, "continuous");
  const std::string c = AddView("Door", mjpeg.Port(), "continuous");
  const std::string off = AddView("Hall", mjpeg.Port(), "off");
  auto recorder = StartRecorder("rec-A");
  std::vector<std::string> lines;
  ASSERT_TRUE(WaitForLine(*recorder, "recording Yard", &lines));
  std::this_thread::sleep_for(8s);
  // The H.265 camera goes away for 8 s and comes back on the same port.
  h265.reset();
  const std::int64_t awayFrom = vistrelon::WallClockMs();
  std::this_thread::sleep_for(8s);
  const std::int64_t awayTo = vistrelon::WallClockMs();
  h265 = std::make_unique<testsupport::RtspCamera>(
      std::vector<std::string>{"--codec", "h265", "--rate", "10", "--key-interval", "10", "--port",
                               std::to_string(h265Port)});
  std::this_thread::sleep_for(14s);
  const std::int64_t stoppedAt = vistrelon::WallClockMs();
  EXPECT_EQ(recorder->Stop(SIGTERM), 0);

  const auto rows = Index();
  std::map<std::string, std::vector<vistrelon::RecordingRow>> byView;
  for (const auto& row : rows) byView[row.ViewGUID].push_back(row);
  EXPECT_EQ(byView.count(off), 0u);
  for (const std::string& view : {a, b, c}) {
    SCOPED_TRACE(view);
    ASSERT_GE(byView[view].size(), 2u);
    for (const auto& row : byView[view]) {
      SCOPED_TRACE(row.FilePath);
      EXPECT_FALSE(row.Open);
      EXPECT_TRUE(row.Clean);
      EXPECT_EQ(row.Recorder, "rec-A");
      // Frames that come while the connections end begin no segment.
      EXPECT_LT(row.StartMs, stoppedAt);
      EXPECT_LE(row.EndMs - row.StartMs, 11000);
      EXPECT_NE(row.FilePath.find(std::string("/Recordings/") + view + "/" +
                                  LocalName(row.StartMs) + ".mkv"),
                std::string::npos);
      const Probed probed = FfProbe(row.FilePath);
      ASSERT_TRUE(probed.ok);
      EXPECT_TRUE(probed.firstKey);
      EXPECT_EQ(probed.frames, row.Frames);
      vistrelon::SegmentInfo info;
      bool complete = false;
      std::string error;
      ASSERT_TRUE(vistrelon::ProbeSegment(row.FilePath, info, complete, error)) << error;
      EXPECT_TRUE(complete);
      EXPECT_EQ(info.startUtcMs, row.StartMs);
      EXPECT_NEAR(static_cast<double>(info.endUtcMs), static_cast<double>(row.EndMs), 500.0);
    }
  }
  // No frame of the H.265 view lies in its camera's absence, and a segment ended before it.
  bool gap = false;
  for (std::size_t i = 0; i + 1 < byView[b].size(); ++i) {
    const auto& before = byView[b][i];
    const auto& after = byView[b][i + 1];
    EXPECT_FALSE(before.StartMs < awayTo - 1000 && before.EndMs > awayFrom + 1000)
        << "frames while the camera was away";
    if (after.StartMs - before.EndMs >= 5000) gap = true;
  }
  EXPECT_TRUE(gap) << "no gap in the index for the outage";
}

// A recorded ONVIF view whose camera moved (a new address from DHCP): once the camera has been
// away for the set time the recorder finds it by its endpoint reference, stores the view with the
// new addresses and records it from there.
TEST_F(RecorderTest, AMovedOnvifCameraIsFoundAgainAndRecordedFromItsNewAddress) {
  REQUIRE_RTSP_CAMERA();
  const std::string endpoint = "urn:uuid:0b0b0b0b-0000-4000-8000-0000000bee55";
  testsupport::RtspCamera stream({"--size", "320x240", "--rate", "10"});
  const std::string streamUri = "rtsp://127.0.0.1:" + std::to_string(stream.Port()) + "/cam";
  testsupport::OnvifCamera camera(
      {"--endpoint", endpoint, "--user", "op", "--password", "pw", "--main-uri", streamUri});
  // Loopback cannot multicast: the camera's discovery port is probed directly.
  std::ofstream(home_.Path() + "~vistrelon_S.INI", std::ios::app)
      << "[Onvif]\nProbeAddresses=127.0.0.1:" << camera.DiscoveryPort()
      << "\nRediscoverSeconds=1\n";
  // Where the camera was: nothing answers there any more.
  const testsupport::ReservedPort oldStream, oldDevice;
  const std::string key = AddView("Hall", oldStream.Port(), "continuous");
  ASSERT_FALSE(key.empty());
  std::string error;
  ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
  std::vector<vistrelon::TCameraViewRec> views;
  ASSERT_TRUE(vistrelon::SelectAllCameraViews(views, error)) << error;
  ASSERT_EQ(views.size(), 1u);
  vistrelon::TCameraViewRec view = views[0];
  view.UserName = "op";
  view.Password = "pw";
  view.OnvifAddress = "http://127.0.0.1:" + oldDevice.Text() + "/onvif/device_service";
  view.OnvifEndpoint = endpoint;
  ASSERT_TRUE(vistrelon::Exec_CA_VIEW_Mod_URL(view, error)) << error;
  vistrelon::ADSFinalize();

  auto recorder = StartRecorder("rec-O");
  std::vector<std::string> lines;
  ASSERT_TRUE(WaitForLine(
      *recorder, "Hall: the ONVIF camera answered at its new address " + camera.DeviceAddress(),
      &lines, 60s));
  ASSERT_TRUE(WaitForLine(*recorder, "recording Hall", &lines));
  // Some seconds of footage from the new address.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(recorder->Stop(SIGTERM), 0);

  ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
  ASSERT_TRUE(vistrelon::SelectAllCameraViews(views, error)) << error;
  vistrelon::ADSFinalize();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].ViewGUID, key);
  EXPECT_EQ(views[0].OnvifAddress, camera.DeviceAddress());
  EXPECT_EQ(views[0].Port, std::to_string(stream.Port()));
  EXPECT_EQ(views[0].UserName + "/" + views[0].Password, "op/pw");
  const auto segments = Index(key);
  ASSERT_FALSE(segments.empty()) << "recorded from the new address";
  const Probed probed = FfProbe(segments.back().FilePath);
  EXPECT_TRUE(probed.ok) << segments.back().FilePath;
  EXPECT_TRUE(probed.firstKey);
}

// The scripted street the motion tests run: a figure crosses twice, 14 s and 36 s after the
// first picture asked for.
const std::vector<std::string> kStreetScript = {"--fps",  "8",        "--scene",
                                                "motion", "--script", "cross=14-17,36-39"};
constexpr std::int64_t kCrossingsMs[] = {14000, 36000};

std::vector<std::string> Street(const std::string& size) {
  std::vector<std::string> options = {"--size", size};
  options.insert(options.end(), kStreetScript.begin(), kStreetScript.end());
  return options;
}

// The figures a recorder gives at its end for a view with a second stream.
struct DetectionFigures {
  bool found = false;
  long second = -1;
  long main = -1;
};
DetectionFigures FiguresIn(const std::vector<std::string>& lines) {
  DetectionFigures f;
  for (const auto& line : lines)
    if (std::sscanf(line.c_str(),
                    "Street: pictures decoded for motion: %ld of the second stream, %ld of the "
                    "main stream",
                    &f.second, &f.main) == 2)
      f.found = true;
  return f;
}

// Recording on motion against the simulator's scripted street, on the camera's one stream.
TEST_F(RecorderTest, MotionModeRecordsEachCrossingWithTheSecondsBeforeIt) {
  testsupport::Simulator camera(Street("1920x1080"));
  const auto lines = RecordStreet(camera.Port(), "");
  EXPECT_FALSE(FiguresIn(lines).found);
}

// With a small second stream (the same script, started with the main one) motion is detected on
// its pictures alone: the main stream's session decodes nothing, and the events and segments are
// those of the main stream's camera as before.
TEST_F(RecorderTest, MotionIsDetectedOnTheSecondStreamAndTheMainStreamDecodesNothing) {
  testsupport::Simulator camera(Street("1920x1080"));
  testsupport::Simulator small(Street("640x360"));
  const auto lines = RecordStreet(camera.Port(), small.Url());
  const DetectionFigures figures = FiguresIn(lines);
  ASSERT_TRUE(figures.found);
  EXPECT_EQ(figures.main, 0);
  // About eight pictures a second for the whole run.
  EXPECT_GT(figures.second, 200);
}

// A second stream that is never there: detection falls back to the main stream's pictures and
// every crossing is still found.
TEST_F(RecorderTest, WithTheSecondStreamAwayMotionIsDetectedOnTheMainStream) {
  testsupport::Simulator camera(Street("1920x1080"));
  testsupport::ReservedPort dead;
  const auto lines = RecordStreet(
      camera.Port(), "http://127.0.0.1:" + std::to_string(dead.Port()) + "/video.mjpg");
  const DetectionFigures figures = FiguresIn(lines);
  ASSERT_TRUE(figures.found);
  EXPECT_EQ(figures.second, 0);
  EXPECT_GT(figures.main, 200);
}

std::vector<std::string> RecorderTest::RecordStreet(int mainPort, const std::string& secondStream) {
  const std::string hook = home_.Path() + "hook.sh";
  const std::string hookLog = home_.Path() + "hook.log";
  std::ofstream(hook) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> '" << hookLog
                      << "'\n";
  EXPECT_EQ(::chmod(hook.c_str(), 0755), 0);
  std::ofstream(home_.Path() + "~vistrelon_S.INI")
      << "[Recorder]\nSegmentSeconds=60\nRoot=" << home_.Path() << "rec\n[Motion]\nCommand=" << hook
      << "\n";
  std::vector<std::string> argv = Env();
  for (const std::string& a :
       {std::string(buildpaths::Cli()), std::string("add-view"), std::string("--description"),
        std::string("Street"), std::string("--host"), std::string("127.0.0.1"),
        std::string("--port"), std::to_string(mainPort), std::string("--path"),
        std::string("/video.mjpg"), std::string("--record"), std::string("motion"),
        std::string("--post-record"), std::string("3")})
    argv.push_back(a);
  if (!secondStream.empty()) {
    argv.push_back("--second-stream");
    argv.push_back(secondStream);
  }
  std::string out;
  EXPECT_EQ(testsupport::RunCommand(argv, out), 0) << out;
  // The scene's time runs from the first picture the recorder asks for, right after it says it
  // records the view: between these two times.
  const std::int64_t notBeforeMs = vistrelon::WallClockMs();
  auto recorder = StartRecorder("rec-M");
  std::vector<std::string> lines;
  EXPECT_TRUE(WaitForLine(*recorder, "recording Street", &lines));
  const std::int64_t sceneStartMs = vistrelon::WallClockMs();
  // Both crossings and the seconds after the second.
  std::this_thread::sleep_for(48s);
  EXPECT_EQ(recorder->Stop(SIGTERM), 0);
  for (std::string line; recorder->ReadLine(line, 2s);) lines.push_back(line);

  const auto segments = Index();
  std::vector<vistrelon::MotionEventRow> events;
  std::string error;
  EXPECT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
  EXPECT_TRUE(vistrelon::SelectMotionEvents("", INT64_MIN, INT64_MAX, events, error)) << error;
  vistrelon::ADSFinalize();
  for (auto& event : events) {
    EXPECT_EQ(event.ThumbnailPath.rfind("Recordings/", 0), 0u) << event.ThumbnailPath;
    event.ThumbnailPath = vistrelon::PathUnderRoot(Root(), event.ThumbnailPath);
  }
  std::sort(events.begin(), events.end(),
            [](const auto& a, const auto& b) { return a.StartMs < b.StartMs; });
  EXPECT_EQ(events.size(), 2u) << "one event a crossing";
  EXPECT_EQ(segments.size(), 2u) << "one segment an event, nothing between them";
  // What the recorder said, and its log, tell why a check failed.
  const auto explain = [&] {
    if (!HasFailure()) return;
    for (const auto& e : events)
      std::printf("event %+lld..%+lld ms of the scene, %.2f %%\n",
                  static_cast<long long>(e.StartMs - sceneStartMs),
                  static_cast<long long>(e.EndMs - sceneStartMs), e.PeakPercent);
    for (const auto& l : lines) std::printf("recorder: %s\n", l.c_str());
    std::ifstream errorLog(home_.Path() + "~ERRORLOG.TXT");
    for (std::string l; std::getline(errorLog, l);) std::printf("log: %s\n", l.c_str());
  };
  if (events.size() != 2 || segments.size() != 2) {
    explain();
    return lines;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& event = events[i];
    const auto& segment = segments[i];
    // Found within a second of the crossing.
    EXPECT_GE(event.StartMs, notBeforeMs + kCrossingsMs[i]);
    EXPECT_LE(event.StartMs, sceneStartMs + kCrossingsMs[i] + 1000);
    EXPECT_GT(event.EndMs, event.StartMs);
    EXPECT_GT(event.PeakPercent, 0.0);
    EXPECT_TRUE(IsColourPicture(event.ThumbnailPath)) << event.ThumbnailPath;
    // The seconds before the event are in its segment, from a key frame (every JPEG is one),
    // and the segment runs on past its end.
    EXPECT_LE(segment.StartMs, event.StartMs - 4000);
    EXPECT_GE(segment.StartMs, event.StartMs - 6500);
    EXPECT_GE(segment.EndMs, event.EndMs + 2000);
    const Probed probed = FfProbe(segment.FilePath);
    EXPECT_TRUE(probed.ok);
    EXPECT_TRUE(probed.firstKey);
    EXPECT_EQ(probed.frames, segment.Frames);
    // About eight frames a second over the whole span: the frames before the event were kept.
    EXPECT_GT(segment.Frames, (segment.EndMs - segment.StartMs) / 1000 * 5);
  }
  EXPECT_GT(segments[1].StartMs, segments[0].EndMs + 5000);
  std::ifstream log(hookLog);
  std::vector<std::string> runs;
  for (std::string line; std::getline(log, line);) runs.push_back(line);
  EXPECT_EQ(runs.size(), 2u);
  if (!runs.empty()) {
    EXPECT_EQ(runs[0], "Street|" +
                           vistrelon::LocalTimeText(events[0].StartMs, "%Y-%m-%dT%H:%M:%S") + "|" +
                           events[0].ThumbnailPath);
  }
  explain();
  return lines;
}

// kill -9 leaves the open segment readable up to its last 2 s, its row open; the rescan
// completes the row from the file.
TEST_F(RecorderTest, AKilledRecorderLeavesAReadableSegmentThatTheRescanEnters) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--rate", "10", "--key-interval", "10"});
  const std::string view = AddView("Gate", camera.Port(), "continuous");
  auto recorder = StartRecorder("rec-A");
  ASSERT_TRUE(WaitForLine(*recorder, "recording Gate"));
  std::this_thread::sleep_for(6s);
  const std::int64_t killed = vistrelon::WallClockMs();
  recorder->Stop(SIGKILL);
  auto rows = Index(view);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].Open);
  const Probed probed = FfProbe(rows[0].FilePath);
  ASSERT_TRUE(probed.ok);
  EXPECT_TRUE(probed.firstKey);
  vistrelon::SegmentInfo info;
  bool complete = true;
  std::string error;
  ASSERT_TRUE(vistrelon::ProbeSegment(rows[0].FilePath, info, complete, error)) << error;
  EXPECT_FALSE(complete);
  EXPECT_GE(info.endUtcMs, killed - 2000) << "more than the last 2 s lost";
  // As an earlier release wrote it: the whole path. The rescan keeps it relative to the root.
  {
    ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
    std::int64_t changed = 0;
    ASSERT_TRUE(vistrelon::ADS_ExecQuery(
        vistrelon::kSharedConnectionName,
        "UPDATE CA_RECORDING SET FilePath = '" + Root() + "' || FilePath", {}, changed, error))
        << error;
    EXPECT_EQ(changed, 1);
    vistrelon::ADSFinalize();
  }

  std::vector<std::string> argv = Env();
  for (const char* arg : {buildpaths::Cli(), "recordings", "--rescan", "--name", "rec-A"})
    argv.push_back(arg);
  std::string out;
  ASSERT_EQ(testsupport::RunCommand(argv, out), 0) << out;
  EXPECT_NE(out.find("1 completed"), std::string::npos) << out;
  rows = Index(view);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].Open);
  EXPECT_FALSE(rows[0].Clean);
  EXPECT_EQ(rows[0].Frames, probed.frames);
  EXPECT_EQ(rows[0].EndMs, info.endUtcMs);
}

// A budget far below what the segments take: after each segment closes the oldest closed ones
// go, logged, and never the one being written; files that are no segments stay. The view's
// motion events older than the footage it keeps go with their pictures; a later one stays.
TEST_F(RecorderTest, TheBudgetDeletesTheOldestClosedSegmentsFirst) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--rate", "10", "--key-interval", "10"});
  const std::string view = AddView("Gate", camera.Port(), "continuous");
  std::ofstream(home_.Path() + "~vistrelon_S.INI", std::ios::app) << "BudgetMiB=1\n";
  // Something of the user's under the recordings folder that only looks like footage.
  std::string error;
  ASSERT_TRUE(vistrelon::DirectoryCreate(Root() + "Recordings/" + view + "/notes", error));
  const std::string notes = Root() + "Recordings/" + view + "/notes/00-00-00.mkv";
  std::ofstream(notes) << "mine";
  const std::string oldPicture = Root() + "Recordings/" + view + "/Events/2020-01-01/10-00-00.jpg";
  const std::string laterPicture =
      Root() + "Recordings/" + view + "/Events/2099-01-01/10-00-00.jpg";
  // Looks like an event's picture but is not under the recordings folder: never deleted.
  const std::string foreignPicture = home_.Path() + "mine.jpg";
  for (const auto& picture : {oldPicture, laterPicture}) {
    ASSERT_TRUE(vistrelon::DirectoryCreate(picture.substr(0, picture.rfind('/') + 1), error));
    std::ofstream(picture) << "jpeg";
  }
  std::ofstream(foreignPicture) << "jpeg";
  {
    ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
    const std::int64_t now = vistrelon::WallClockMs();
    for (const auto& [start, end, picture] :
         {std::tuple{now - 86400000LL, now - 86000000LL, oldPicture},
          std::tuple{now - 86300000LL, now - 86200000LL, foreignPicture},
          std::tuple{now + 3600000LL, now + 3700000LL, laterPicture}}) {
      vistrelon::MotionEventRow row;
      row.ViewGUID = view;
      row.StartMs = start;
      row.EndMs = end;
      row.ThumbnailPath = picture;
      std::int64_t key = 0;
      ASSERT_TRUE(vistrelon::InsertMotionEvent(row, key, error)) << error;
    }
    vistrelon::ADSFinalize();
  }
  auto recorder = StartRecorder("rec-A");
  std::vector<std::string> lines;
  ASSERT_TRUE(WaitForLine(*recorder, "recording Gate", &lines));
  ASSERT_TRUE(WaitForLine(*recorder, "deleted ", &lines, 40s));
  ASSERT_TRUE(WaitForLine(*recorder, "deleted ", &lines, 30s));
  EXPECT_EQ(recorder->Stop(SIGTERM), 0);
  std::vector<std::string> deleted;
  for (const auto& line : lines)
    if (line.rfind("deleted ", 0) == 0) deleted.push_back(line.substr(8, line.find(" (") - 8));
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_LT(deleted[0], deleted[1]) << "the older one first";
  for (const auto& file : deleted) EXPECT_FALSE(std::ifstream(file).good()) << file;
  const auto rows = Index(view);
  ASSERT_FALSE(rows.empty());
  for (const auto& row : rows) {
    EXPECT_TRUE(std::ifstream(row.FilePath).good()) << row.FilePath;
    for (const auto& file : deleted) EXPECT_NE(row.FilePath, file);
  }
  EXPECT_TRUE(std::ifstream(notes).good());
  std::vector<vistrelon::MotionEventRow> events;
  ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
  EXPECT_TRUE(vistrelon::SelectMotionEvents(view, INT64_MIN, INT64_MAX, events, error)) << error;
  vistrelon::ADSFinalize();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ThumbnailPath, laterPicture);
  EXPECT_FALSE(std::ifstream(oldPicture).good());
  EXPECT_TRUE(std::ifstream(laterPicture).good());
  EXPECT_TRUE(std::ifstream(foreignPicture).good());
}

// Views unmarked, added or taken by another recorder while it runs: an unmarked view stops
// within the 10 s look, a new one starts, and of two recorders on one database each view is
// recorded by exactly one.
TEST_F(RecorderTest, ViewsChangeWhileRunningAndTwoRecordersSplitThem) {
  REQUIRE_RTSP_CAMERA();
  testsupport::RtspCamera camera({"--rate", "10", "--key-interval", "10"});
  const std::string a = AddView("Gate", camera.Port(), "continuous");
  const std::string b = AddView("Yard", camera.Port(), "continuous");
  auto first = StartRecorder("rec-A");
  std::vector<std::string> firstLines;
  ASSERT_TRUE(WaitForLine(*first, "recording Yard", &firstLines));
  auto second = StartRecorder("rec-B");
  std::vector<std::string> secondLines;
  ASSERT_TRUE(WaitForLine(*second, "segments under", &secondLines));
  const std::string c = AddView("Door", camera.Port(), "continuous");
  // Whichever looks first takes the new view; the other never does.
  const auto end = std::chrono::steady_clock::now() + 25s;
  bool taken = false;
  std::string line;
  while (!taken && std::chrono::steady_clock::now() < end) {
    if (first->ReadLine(line, 200ms)) firstLines.push_back(line);
    if (second->ReadLine(line, 200ms)) secondLines.push_back(line);
    for (const auto* lines : {&firstLines, &secondLines})
      for (const auto& l : *lines) taken = taken || l == "recording Door";
  }
  ASSERT_TRUE(taken);
  // Gate is unmarked: rec-A lets it go at its next look.
  {
    std::string error;
    ASSERT_TRUE(vistrelon::ADSInitializeAt(home_.Path() + "Data", error)) << error;
    std::vector<vistrelon::TCameraViewRec> views;
    ASSERT_TRUE(vistrelon::SelectAllCameraViews(views, error)) << error;
    for (auto& v : views)
      if (v.ViewGUID == a) {
        v.RecordMode = "off";
        ASSERT_TRUE(vistrelon::Exec_CA_VIEW_Mod_URL(v, error)) << error;
      }
    vistrelon::ADSFinalize();
  }
  EXPECT_TRUE(WaitForLine(*first, "no longer recording Gate", &firstLines, 20s));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(first->Stop(SIGTERM), 0);
  EXPECT_EQ(second->Stop(SIGTERM), 0);
  std::set<std::string> byFirst, bySecond;
  for (const auto& l : firstLines)
    if (l.rfind("recording ", 0) == 0) byFirst.insert(l.substr(10));
  for (const auto& l : secondLines)
    if (l.rfind("recording ", 0) == 0) bySecond.insert(l.substr(10));
  EXPECT_EQ(byFirst.size() + bySecond.size(), 3u);
  for (const auto& v : byFirst) EXPECT_EQ(bySecond.count(v), 0u) << v << " recorded twice";
  // The index agrees: no view has segments of both recorders.
  std::map<std::string, std::set<std::string>> writers;
  for (const auto& row : Index()) writers[row.ViewGUID].insert(row.Recorder);
  for (const auto& [view, names] : writers) EXPECT_EQ(names.size(), 1u) << view;
  const auto gate = Index(a);
  ASSERT_FALSE(gate.empty());
  EXPECT_FALSE(gate.back().Open);
  (void)b;
  (void)c;
}

}  // namespace
