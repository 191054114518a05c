// Recording segments of a camera's own frames: real frames of the RTSP test camera, written
// into Matroska segments and read back with ffprobe and the segment reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/record/SegmentFiles.h"
#include "engine/record/SegmentRecorder.h"
#include "services/WallClock.h"
#include "support/CameraFrames.h"
#include "support/RecordingTestHelpers.h"
#include "support/RtspCamera.h"
#include "support/SessionOwner.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using recordingtest::PacketFlags;
using recordingtest::Probe;

namespace {

#define REQUIRE_RTSP_CAMERA() \
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build")

const char* const kKey = "0123456789ABCDEF0123456789ABCDEF";

// A frame of the camera kept with its bytes.
struct KeptFrame {
  std::string codec;
  std::vector<std::uint8_t> bytes;
  bool key = false;
  std::int64_t timestampUs = -1;
  int width = 0;
  int height = 0;

  EncodedFrame View() const {
    EncodedFrame f;
    f.codec = codec;
    f.data = bytes.data();
    f.size = bytes.size();
    f.keyFrame = key;
    f.timestampUs = timestampUs;
    f.width = width;
    f.height = height;
    return f;
  }
};

// Frames of the RTSP test camera as the recorder gets them: no picture decoded.
std::vector<KeptFrame> CameraFrames(const std::vector<std::string>& options, std::size_t count) {
  testsupport::RtspCamera camera(options);
  testsupport::SessionOwner owner(false);
  std::vector<KeptFrame> frames;
  owner.session.Wish().noPicture = true;
  owner.onEncodedFrame = [&](const EncodedFrame& f) {
    if (frames.size() >= count) return;
    frames.push_back(
        {f.codec, {f.data, f.data + f.size}, f.keyFrame, f.timestampUs, f.width, f.height});
  };
  std::string error;
  EXPECT_TRUE(owner.session.Reconnect(camera.Url(), error)) << error;
  EXPECT_TRUE(owner.RunUntil([&] { return frames.size() >= count; }, std::chrono::seconds(60)));
  owner.session.Disconnect();
  return frames;
}

struct Recorded {
  std::vector<SegmentInfo> opened;
  std::vector<std::pair<SegmentInfo, bool>> closed;
  std::vector<std::pair<RecordState, std::string>> states;
  int grew = 0;
};

class Listener : public SegmentListener {
 public:
  explicit Listener(Recorded& r) : r_(r) {}
  void SegmentOpened(const SegmentInfo& s) override { r_.opened.push_back(s); }
  void SegmentGrew(const SegmentInfo&) override { ++r_.grew; }
  void SegmentClosed(const SegmentInfo& s, bool clean) override { r_.closed.push_back({s, clean}); }
  void RecordStateChanged(RecordState state, const std::string& reason) override {
    r_.states.push_back({state, reason});
  }

 private:
  Recorded& r_;
};

// Each packet's time in ms as ffprobe reads it.
std::vector<std::int64_t> PacketTimes(const std::string& file) {
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "packet=pts", "-of", "csv=p=0", file},
                          out);
  std::vector<std::int64_t> times;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) times.push_back(std::stoll(line));
  return times;
}

// The file's title, a tag of the whole file in Matroska.
std::string FileTitle(const std::string& file) {
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                           "default=noprint_wrappers=1:nokey=1", file},
                          out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Get(const std::map<std::string, std::string>& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? "(none)" : it->second;
}

// A segment's folder and name by its local start time.
std::string LocalName(std::int64_t utcMs) {
  return LocalTimeText(utcMs, "%Y-%m-%d/%H-%M-%S");
}

constexpr std::int64_t kStart = 1765000000000;  // a fixed wall-clock time, ms

}  // namespace

// The frames of 6 s of a 10 fps camera with a key frame every second, given wall-clock times
// 100 ms apart: segments of 2 s begin on key frames and lose no frame between them; each is a
// file ffprobe reads, named by its first frame's local time, whose frames carry their times.
TEST(SegmentRecorderTest, SegmentsBeginOnKeyFramesAndKeepEveryFrameWithItsTime) {
  REQUIRE_RTSP_CAMERA();
  const auto frames = CameraFrames({"--rate", "10", "--key-interval", "10"}, 60);
  ASSERT_EQ(frames.size(), 60u);
  testsupport::TempDir dir;
  Recorded r;
  Listener listener(r);
  {
    SegmentPolicy policy;
    policy.maxMs = 2000;
    SegmentRecorder recorder(dir.Path(), kKey, "Gate camera", policy, listener);
    for (std::size_t i = 0; i < frames.size(); ++i)
      recorder.Frame(frames[i].View(), kStart + static_cast<std::int64_t>(i) * 100);
  }
  ASSERT_GE(r.closed.size(), 2u);
  std::int64_t total = 0;
  const std::size_t firstKey =
      std::find_if(frames.begin(), frames.end(), [](const KeptFrame& f) { return f.key; }) -
      frames.begin();
  std::int64_t expectStart = kStart + static_cast<std::int64_t>(firstKey) * 100;
  for (const auto& [info, clean] : r.closed) {
    SCOPED_TRACE(info.path);
    EXPECT_TRUE(clean);
    EXPECT_EQ(info.startUtcMs, expectStart);  // no frame lost between segments
    EXPECT_NE(info.path.find(std::string("/Recordings/") + kKey + "/" + LocalName(info.startUtcMs)),
              std::string::npos);
    const auto probe = Probe(info.path);
    EXPECT_EQ(Get(probe, "error"), "(none)");
    EXPECT_EQ(Get(probe, "codec_name"), "h264");
    EXPECT_EQ(Get(probe, "nb_read_frames"), std::to_string(info.frames));
    EXPECT_EQ(FileTitle(info.path), "Gate camera");
    const std::string flags = PacketFlags(info.path);
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(flags[0], 'K');
    // Frame times relative to the first frame, as the wall clock gave them.
    const auto times = PacketTimes(info.path);
    ASSERT_EQ(static_cast<std::int64_t>(times.size()), info.frames);
    for (std::size_t i = 0; i < times.size(); ++i)
      EXPECT_NEAR(times[i], static_cast<std::int64_t>(i) * 100, 60) << "frame " << i;
    // The reader agrees with the writer.
    SegmentInfo read;
    bool complete = false;
    std::string error;
    ASSERT_TRUE(ProbeSegment(info.path, read, complete, error)) << error;
    EXPECT_TRUE(complete);
    EXPECT_EQ(read.startUtcMs, info.startUtcMs);
    EXPECT_NEAR(static_cast<double>(read.endUtcMs), static_cast<double>(info.endUtcMs), 1.0);
    EXPECT_EQ(read.frames, info.frames);
    EXPECT_EQ(read.codec, "H264");
    total += info.frames;
    expectStart = info.endUtcMs + 100;
  }
  EXPECT_EQ(total, static_cast<std::int64_t>(frames.size() - firstKey));
  EXPECT_EQ(ListSegmentFiles(dir.Path()).size(), r.closed.size());
}

// What ends a segment besides its length: a silent camera (the next one begins with the first
// key frame after it), a change of picture size, a size limit; a frame that is no key frame
// never begins one.
TEST(SegmentRecorderTest, OutagesAndStreamChangesEndSegments) {
  REQUIRE_RTSP_CAMERA();
  const auto small = CameraFrames({"--rate", "10", "--key-interval", "5", "--size", "320x240"}, 30);
  const auto large = CameraFrames({"--rate", "10", "--key-interval", "5", "--size", "640x480"}, 12);
  ASSERT_EQ(small.size(), 30u);
  ASSERT_EQ(large.size(), 12u);
  testsupport::TempDir dir;
  Recorded r;
  Listener listener(r);
  SegmentRecorder recorder(dir.Path(), kKey, "", SegmentPolicy{}, listener);
  std::int64_t t = kStart;
  for (std::size_t i = 0; i < 15; ++i, t += 100) recorder.Frame(small[i].View(), t);
  // Eight seconds without frames: the tick ends the segment.
  recorder.Tick(t + 8000);
  ASSERT_EQ(r.closed.size(), 1u);
  EXPECT_FALSE(recorder.IsWriting());
  t += 8000;
  // After the outage the frames before the next key frame are not kept.
  std::size_t nextKey = 15;
  while (!small[nextKey].key) ++nextKey;
  for (std::size_t i = 15; i < 30; ++i, t += 100) recorder.Frame(small[i].View(), t);
  ASSERT_EQ(r.opened.size(), 2u);
  EXPECT_EQ(r.opened[1].startUtcMs,
            kStart + 15 * 100 + 8000 + static_cast<std::int64_t>(nextKey - 15) * 100);
  // The camera comes back at another size: a new segment at its first key frame.
  for (const auto& f : large) recorder.Frame(f.View(), t += 100);
  recorder.Close();
  ASSERT_EQ(r.closed.size(), 3u);
  EXPECT_EQ(r.closed[1].first.width, 320);
  EXPECT_EQ(r.closed[2].first.width, 640);
  EXPECT_EQ(Get(Probe(r.closed[2].first.path), "width"), "640");
  EXPECT_EQ(PacketFlags(r.closed[2].first.path)[0], 'K');
}

// Frames the recorder cannot keep are refused with a reason; writing into a folder that cannot
// be made fails and is tried again only after the retry time.
TEST(SegmentRecorderTest, RefusedCodecAndUnwritableRootAreStatesNotCrashes) {
  Recorded r;
  Listener listener(r);
  testsupport::TempDir dir;
  const std::string blocked = dir.Path() + "/file";
  { std::ofstream(blocked) << "x"; }
  SegmentRecorder recorder(blocked, kKey, "", SegmentPolicy{}, listener);
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xD9};
  EncodedFrame f;
  f.codec = "XVID";
  f.data = bytes.data();
  f.size = bytes.size();
  f.keyFrame = true;
  recorder.Frame(f, kStart);
  EXPECT_EQ(recorder.State(), RecordState::Refused);
  EXPECT_NE(recorder.Reason().find("XVID"), std::string::npos);
  f.codec = "MJPG";
  f.width = 8;
  f.height = 8;
  recorder.Frame(f, kStart + 100);
  EXPECT_EQ(recorder.State(), RecordState::Failed);
  EXPECT_NE(recorder.Reason().find("SegmentPath exception"), std::string::npos);
  const std::size_t changes = r.states.size();
  recorder.Frame(f, kStart + 200);  // within the retry time: not tried
  EXPECT_EQ(r.states.size(), changes);
  EXPECT_TRUE(r.opened.empty());
}

// Segment names: by local time, "-2", "-3" for a taken one; only names of that form under the
// recordings folder count as segments.
TEST(SegmentFilesTest, NamesAndWhatCountsAsASegment) {
  testsupport::TempDir dir;
  std::string a, b, c, error;
  ASSERT_TRUE(NewSegmentPath(dir.Path(), kKey, kStart, a, error)) << error;
  { std::ofstream(a) << "x"; }
  ASSERT_TRUE(NewSegmentPath(dir.Path(), kKey, kStart + 300, b, error)) << error;
  { std::ofstream(b) << "x"; }
  ASSERT_TRUE(NewSegmentPath(dir.Path(), kKey, kStart, c, error)) << error;
  EXPECT_EQ(b.substr(0, b.size() - 6) + ".mkv", a);
  EXPECT_EQ(b.substr(b.size() - 6), "-2.mkv");
  EXPECT_EQ(c.substr(c.size() - 6), "-3.mkv");
  EXPECT_FALSE(NewSegmentPath(dir.Path(), "../x", kStart, c, error));
  EXPECT_NE(error.find("SegmentPath exception"), std::string::npos);

  const std::string root = dir.Path();
  const std::string rec = RecordingsFolder(root);
  struct Case {
    std::string path;
    bool segment;
  } cases[] = {
      {a, true},
      {b, true},
      {rec + kKey + "/2026-12-13/07-04-54.mkv", true},
      {rec + kKey + "/2026-12-13/07-04-54-12.mkv", true},
      {rec + kKey + "/2026-12-13/07-04-54-0.mkv", false},
      {rec + kKey + "/2026-12-13/07-04-54.avi", false},
      {rec + kKey + "/2026-12-13/notes.mkv", false},
      {rec + kKey + "/2026-13/07-04-54.mkv", false},
      {rec + "../" + kKey + "/2026-12-13/07-04-54.mkv", false},
      {rec + kKey + "/x/2026-12-13/07-04-54.mkv", false},
      {root + "/cap100-a.avi", false},
      {"/etc/2026-12-13/07-04-54.mkv", false},
  };
  for (const auto& k : cases) EXPECT_EQ(IsSegmentPath(root, k.path), k.segment) << k.path;
  // A file that is no segment is refused by the reader.
  SegmentInfo info;
  bool complete = true;
  EXPECT_FALSE(ProbeSegment(a, info, complete, error));
  EXPECT_NE(error.find("SegmentProbe exception"), std::string::npos);
}

// A file system that fills while a segment grows: the segment ends, what it holds stays
// readable, the state says "disk full", and the next try (after the retry time, at a key frame)
// begins a new segment once there is room again.
TEST(SegmentRecorderTest, AFullDiskEndsTheSegmentAndIsTriedAgainLater) {
  REQUIRE_RTSP_CAMERA();
  testsupport::TempDir dir;
  const std::string mount = dir.Path() + "small";
  std::filesystem::create_directory(mount);
  testsupport::SmallDisk disk(mount, "1m");
  SKIP_WITHOUT_PEER(disk.Mounted(), "mounting a small file system needs root");
  const auto frames = CameraFrames({"--rate", "10", "--key-interval", "5"}, 80);
  ASSERT_EQ(frames.size(), 80u);
  Recorded r;
  Listener listener(r);
  SegmentPolicy policy;
  policy.retryMs = 1000;
  SegmentRecorder recorder(mount, kKey, "", policy, listener);
  std::int64_t t = kStart;
  std::size_t i = 0;
  for (; i < frames.size() && recorder.State() != RecordState::DiskFull; ++i, t += 100)
    recorder.Frame(frames[i].View(), t);
  ASSERT_EQ(recorder.State(), RecordState::DiskFull) << "1 MiB did not fill";
  EXPECT_NE(recorder.Reason().find("SegmentWrite exception"), std::string::npos)
      << recorder.Reason();
  ASSERT_EQ(r.closed.size(), 1u);
  EXPECT_FALSE(r.closed[0].second);
  const auto probed = Probe(r.closed[0].first.path);
  EXPECT_EQ(Get(probed, "error"), "(none)");
  EXPECT_EQ(Get(probed, "codec_name"), "h264");
  // Room again: the segment's own file is deleted (as retention would), and after the retry
  // time a key frame begins the next segment.
  std::filesystem::remove(r.closed[0].first.path);
  const std::int64_t failedAt = t;
  for (; i < frames.size() && r.opened.size() < 2; ++i, t += 100)
    recorder.Frame(frames[i].View(), t);
  ASSERT_EQ(r.opened.size(), 2u);
  EXPECT_GE(r.opened[1].startUtcMs, failedAt + policy.retryMs - 100);
  EXPECT_EQ(recorder.State(), RecordState::Recording);
}

// A camera that comes back with another codec: the listener hears of it before the segment
// closes, and the new stream's first key frame begins the next segment.
TEST(SegmentRecorderTest, ACodecChangeIsToldAndBeginsTheNextSegment) {
  REQUIRE_RTSP_CAMERA();
  const auto h264 = CameraFrames({"--rate", "10", "--key-interval", "5", "--size", "320x240"}, 12);
  const auto h265 = CameraFrames(
      {"--codec", "h265", "--rate", "10", "--key-interval", "5", "--size", "320x240"}, 12);
  ASSERT_EQ(h264.size(), 12u);
  ASSERT_EQ(h265.size(), 12u);
  testsupport::TempDir dir;
  Recorded r;
  struct Told : Listener {
    using Listener::Listener;
    void StreamChanged(const std::string& text) override { told.push_back({text, closedBefore}); }
    void SegmentClosed(const SegmentInfo& s, bool clean) override {
      ++closedBefore;
      Listener::SegmentClosed(s, clean);
    }
    std::vector<std::pair<std::string, int>> told;  // the text, segments closed before it
    int closedBefore = 0;
  } listener(r);
  SegmentRecorder recorder(dir.Path(), kKey, "", SegmentPolicy{}, listener);
  std::int64_t t = kStart;
  for (const auto& f : h264) recorder.Frame(f.View(), t += 100);
  // Until its key frame the new stream's frames could be decoded in no segment.
  std::size_t key = 0;
  while (!h265[key].key) ++key;
  for (const auto& f : h265) recorder.Frame(f.View(), t += 100);
  recorder.Close();
  ASSERT_EQ(listener.told.size(), 1u);
  EXPECT_EQ(listener.told[0].first,
            "the camera's stream changed from H264 320\xC3\x97"
            "240 to HEVC 320\xC3\x97"
            "240: a new segment begins");
  EXPECT_EQ(listener.told[0].second, 0);
  ASSERT_EQ(r.closed.size(), 2u);
  EXPECT_EQ(r.closed[0].first.codec, "H264");
  EXPECT_EQ(r.closed[0].first.frames, 12);
  EXPECT_EQ(r.closed[1].first.codec, "HEVC");
  EXPECT_EQ(r.closed[1].first.frames, static_cast<std::int64_t>(12 - key));
  EXPECT_EQ(Get(Probe(r.closed[1].first.path), "codec_name"), "hevc");
  EXPECT_EQ(PacketFlags(r.closed[1].first.path)[0], 'K');
}

// JPEGs over HTTP come without a stated size: the size in each JPEG's header tells a camera that
// changed its picture size, and the next segment begins with the first JPEG of the new size.
TEST(SegmentRecorderTest, AJpegCameraThatChangesItsSizeBeginsTheNextSegment) {
  testsupport::TempDir dir;
  std::vector<KeptFrame> jpegs;
  for (const char* size : {"320x240", "640x480"}) {
    const std::string file = dir.Path() + size + ".mjpg";
    std::string out;
    ASSERT_TRUE(testsupport::MakeFrames(file, size, 3, out)) << out;
    for (const std::string& jpeg : testsupport::JpegsIn(testsupport::ReadFile(file)))
      jpegs.push_back({"MJPG", {jpeg.begin(), jpeg.end()}, true, -1, 0, 0});
  }
  ASSERT_EQ(jpegs.size(), 6u);
  Recorded r;
  struct Told : Listener {
    using Listener::Listener;
    void StreamChanged(const std::string& text) override { told.push_back(text); }
    std::vector<std::string> told;
  } listener(r);
  SegmentRecorder recorder(dir.Path(), kKey, "", SegmentPolicy{}, listener);
  std::int64_t t = kStart;
  for (const auto& f : jpegs) recorder.Frame(f.View(), t += 100);
  recorder.Close();
  EXPECT_EQ(listener.told, std::vector<std::string>{"the camera's stream changed from MJPG "
                                                    "320\xC3\x97"
                                                    "240 to MJPG 640\xC3\x97"
                                                    "480: a new segment begins"});
  ASSERT_EQ(r.closed.size(), 2u);
  const struct {
    const char* width;
    const char* height;
  } sizes[] = {{"320", "240"}, {"640", "480"}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r.closed[i].first.frames, 3);
    auto p = Probe(r.closed[i].first.path);
    EXPECT_EQ(Get(p, "width"), sizes[i].width);
    EXPECT_EQ(Get(p, "height"), sizes[i].height);
    EXPECT_EQ(Get(p, "nb_read_frames"), "3");
  }
}
