// Recording on motion: real H.264 frames (ffmpeg's x264, one key frame a second) go through the
// motion recording into Matroska segments as the detector's scripted decisions say, and the
// segments are read back.
#include "engine/record/MotionRecording.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codec/AnnexB.h"
#include "engine/codec/JpegCodec.h"
#include "engine/record/MotionThumbnail.h"
#include "engine/record/SegmentFiles.h"
#include "services/WallClock.h"
#include "support/RecordingTestHelpers.h"
#include "support/TestSupport.h"

using namespace vistrelon;

namespace {

const char* const kKey = "0123456789ABCDEF0123456789ABCDEF";
// 2024-03-05 14:00:00 UTC, the arrival of the first frame; then one frame each 100 ms.
constexpr std::int64_t kT0 = 1709647200000;
constexpr std::int64_t kFrameMs = 100;
constexpr int kGop = 10;  // a key frame each second

std::int64_t At(int frame) {
  return kT0 + frame * kFrameMs;
}

// 60 s of a 10 frames a second camera: H.264 access units, each with its access unit
// delimiter, cut where the next one begins.
const std::vector<std::vector<std::uint8_t>>& Frames() {
  static const std::vector<std::vector<std::uint8_t>> frames = [] {
    std::vector<std::vector<std::uint8_t>> out;
    testsupport::TempDir dir;
    const std::string file = dir.Path() + "camera.h264";
    std::string log;
    const int status = testsupport::RunCommand({"ffmpeg",
                                                "-nostdin",
                                                "-v",
                                                "error",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=320x240:rate=10",
                                                "-frames:v",
                                                "600",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-g",
                                                std::to_string(kGop),
                                                "-keyint_min",
                                                std::to_string(kGop),
                                                "-sc_threshold",
                                                "0",
                                                "-bf",
                                                "0",
                                                "-x264-params",
                                                "aud=1",
                                                "-f",
                                                "h264",
                                                file},
                                               log);
    EXPECT_EQ(status, 0) << log;
    const std::string bytes = recordingtest::ReadFile(file);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 5 <= bytes.size(); ++i)
      if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1 &&
          (bytes[i + 4] & 0x1F) == 9)
        starts.push_back(i);
    starts.push_back(bytes.size());
    for (std::size_t k = 0; k + 1 < starts.size(); ++k)
      out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       bytes.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]));
    return out;
  }();
  return frames;
}

EncodedFrame FrameAt(int i) {
  const auto& bytes = Frames()[static_cast<std::size_t>(i)];
  EncodedFrame f;
  f.codec = "H264";
  f.data = bytes.data();
  f.size = bytes.size();
  f.keyFrame = ScanAnnexB(bytes.data(), bytes.size(), false).randomAccess;
  f.timestampUs = i * kFrameMs * 1000;
  f.width = 320;
  f.height = 240;
  return f;
}

class Segments : public SegmentListener {
 public:
  void SegmentOpened(const SegmentInfo&) override {}
  void SegmentGrew(const SegmentInfo&) override {}
  void SegmentClosed(const SegmentInfo& s, bool clean) override {
    EXPECT_TRUE(clean) << s.path;
    closed.push_back(s);
  }
  void RecordStateChanged(RecordState, const std::string&) override {}
  std::vector<SegmentInfo> closed;
};

// An event of the scripted detector: its changes begin at frame `begins`, the detector confirms
// it at `confirmed` and says it ended at `ends`.
struct ScriptedEvent {
  int begins;
  int confirmed;
  int ends;
};

struct Outcome {
  std::vector<SegmentInfo> segments;
  std::vector<MotionStep> steps;  // those that said something
  std::vector<int> stepFrames;
};

Outcome Record(const std::string& root, const std::vector<ScriptedEvent>& events, int frames,
               MotionRecordingPolicy policy) {
  Outcome run;
  Segments listener;
  {
    SegmentRecorder segments(root, kKey, "Gate", SegmentPolicy{}, listener);
    MotionRecording motion(segments, policy);
    for (int i = 0; i < frames; ++i) {
      motion.Frame(FrameAt(i), At(i));
      MotionDecision d;
      for (const auto& e : events) {
        if (i < e.confirmed || i > e.ends) continue;
        d.moving = i < e.ends;
        d.started = i == e.confirmed;
        d.ended = i == e.ends;
        d.eventStartMs = At(e.begins);
        // The largest change half-way through.
        d.changedPercent = 10.0 + 20.0 - std::abs(i - (e.confirmed + e.ends) / 2) * 0.5;
      }
      const MotionStep step = motion.Decision(d, At(i));
      if (step.begun || step.ended || step.peak) {
        run.steps.push_back(step);
        run.stepFrames.push_back(i);
      }
      if (i % 10 == 5) {
        motion.Tick(At(i));
        segments.Tick(At(i));
      }
    }
  }
  run.segments = listener.closed;
  return run;
}

// The segment as read back: its first and last frame's wall-clock time and its frames.
SegmentInfo ReadBack(const std::string& path) {
  SegmentInfo info;
  bool complete = false;
  std::string error;
  EXPECT_TRUE(ProbeSegment(path, info, complete, error)) << error;
  EXPECT_TRUE(complete) << path;
  return info;
}

class MotionRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_PEER(Frames().size() >= 600, "ffmpeg with libx264 made no frames");
  }
  testsupport::TempDir root_;
};

TEST_F(MotionRecordingTest, AnEventIsRecordedFromTheKeyFrameBeforeItsPreRecordTimeToItsPostTime) {
  MotionRecordingPolicy policy;
  policy.preRecordMs = 5000;
  policy.postRecordMs = 3000;
  // Changes from 20.3 s, confirmed at 20.7 s, ended at 25.0 s.
  const Outcome run = Record(root_.Path(), {{203, 207, 250}}, 400, policy);
  ASSERT_EQ(run.segments.size(), 1u);
  const SegmentInfo back = ReadBack(run.segments[0].path);
  // From the key frame at or before 15.3 s (15.0 s), each frame with its own arrival time.
  EXPECT_EQ(back.startUtcMs, At(150));
  EXPECT_LE(back.startUtcMs, At(203) - (policy.preRecordMs - 1000));
  // To 3 s after the end: the last frame at or before 28.0 s.
  EXPECT_EQ(back.endUtcMs, At(280));
  EXPECT_EQ(back.frames, 280 - 150 + 1);
  const std::string flags = recordingtest::PacketFlags(run.segments[0].path);
  ASSERT_EQ(flags.size(), 131u);
  EXPECT_EQ(flags[0], 'K');
  EXPECT_EQ(flags.find('K', 1), 10u);
  EXPECT_EQ(recordingtest::DecodeErrors(run.segments[0].path), "");

  // What the owner hears: begun (with the start of the changes), new peaks, ended.
  ASSERT_FALSE(run.steps.empty());
  EXPECT_TRUE(run.steps.front().begun);
  EXPECT_EQ(run.steps.front().eventStartMs, At(203));
  EXPECT_EQ(run.stepFrames.front(), 207);
  EXPECT_TRUE(run.steps.back().ended);
  EXPECT_EQ(run.steps.back().eventEndMs, At(250));
  EXPECT_DOUBLE_EQ(run.steps.back().peakPercent, 30.0);
  int begun = 0, ended = 0;
  int lastPeakFrame = -1;
  for (std::size_t k = 0; k < run.steps.size(); ++k) {
    begun += run.steps[k].begun;
    ended += run.steps[k].ended;
    if (run.steps[k].peak) lastPeakFrame = run.stepFrames[k];
  }
  EXPECT_EQ(begun, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(lastPeakFrame, (207 + 250) / 2);
}

TEST_F(MotionRecordingTest, CloseEventsShareASegmentAndFarOnesGetTheirOwnWithNothingBetween) {
  MotionRecordingPolicy policy;
  policy.preRecordMs = 4000;
  policy.postRecordMs = 3000;
  struct Case {
    const char* name;
    std::vector<ScriptedEvent> events;
    // Expected segments as frame numbers of their first and last frame.
    std::vector<std::pair<int, int>> spans;
  } cases[] = {
      // The second begins 2 s after the first ended, within the 3 s after it.
      {"close", {{100, 104, 150}, {170, 174, 200}}, {{60, 230}}},
      // 20 s apart: two segments; between 18.0 s and 36.0 s nothing is written.
      {"far", {{100, 104, 150}, {400, 404, 450}}, {{60, 180}, {360, 480}}},
      // Its pre-record time reaches into the first segment: the second begins at the first key
      // frame after it, so nothing is written twice.
      {"overlapping pre-record", {{100, 104, 150}, {215, 219, 250}}, {{60, 180}, {190, 280}}},
  };
  for (const auto& c : cases) {
    testsupport::TempDir root;
    const Outcome run = Record(root.Path(), c.events, 600, policy);
    ASSERT_EQ(run.segments.size(), c.spans.size()) << c.name;
    for (std::size_t k = 0; k < c.spans.size(); ++k) {
      const SegmentInfo back = ReadBack(run.segments[k].path);
      EXPECT_EQ(back.startUtcMs, At(c.spans[k].first)) << c.name << " " << k;
      EXPECT_EQ(back.endUtcMs, At(c.spans[k].second)) << c.name << " " << k;
      EXPECT_EQ(back.frames, c.spans[k].second - c.spans[k].first + 1) << c.name << " " << k;
      EXPECT_EQ(recordingtest::PacketFlags(run.segments[k].path).substr(0, 1), "K") << c.name;
    }
    EXPECT_EQ(ListSegmentFiles(root.Path()).size(), c.spans.size()) << c.name;
  }
}

TEST_F(MotionRecordingTest, AnInterruptedEventEndsAndTheRecordingCloses) {
  Segments listener;
  SegmentRecorder segments(root_.Path(), kKey, "Gate", SegmentPolicy{}, listener);
  MotionRecording motion(segments, MotionRecordingPolicy{});
  for (int i = 0; i < 100; ++i) motion.Frame(FrameAt(i), At(i));
  MotionDecision d;
  d.started = d.moving = true;
  d.eventStartMs = At(95);
  d.changedPercent = 4;
  EXPECT_TRUE(motion.Decision(d, At(99)).begun);
  EXPECT_TRUE(motion.Recording());
  EXPECT_TRUE(segments.IsWriting());
  const MotionStep step = motion.Interrupt(At(100));
  EXPECT_TRUE(step.ended);
  EXPECT_EQ(step.eventEndMs, At(100));
  EXPECT_DOUBLE_EQ(step.peakPercent, 4);
  EXPECT_FALSE(motion.Recording());
  EXPECT_FALSE(segments.IsWriting());
  EXPECT_EQ(motion.Buffer().Frames(), 0u);
  ASSERT_EQ(listener.closed.size(), 1u);
  // 5 s before 9.5 s: from the key frame at 4.0 s.
  EXPECT_EQ(ReadBack(listener.closed[0].path).startUtcMs, At(40));
}

TEST(PreRecordBufferTest, KeepsWholeGroupsFromAKeyFrameWithinTimeAndBytes) {
  std::vector<std::uint8_t> bytes(1000, 7);
  const auto frame = [&](bool key) {
    EncodedFrame f;
    f.codec = "H264";
    f.data = bytes.data();
    f.size = bytes.size();
    f.keyFrame = key;
    return f;
  };
  struct Case {
    std::int64_t keepMs;
    std::size_t maxBytes;
    int frames;             // one each 100 ms, a key frame each 10, the first not a key frame
    std::int64_t oldestMs;  // of the kept frames
    std::size_t kept;
  } cases[] = {
      // Before the first key frame nothing is kept.
      {5000, 1u << 20, 5, 0, 0},
      {5000, 1u << 20, 25, 1000, 16},
      // 5 s before 10.0 s: from the key frame at 5.0 s.
      {5000, 1u << 20, 100, 5000, 51},
      {0, 1u << 20, 100, 10000, 1},
      // 25 frames of 1000 bytes at most: whole groups go, 21 frames are left.
      {5000, 25000, 100, 8000, 21},
      // Not even one group fits: it goes whole, and keeping begins again at a key frame.
      {5000, 5000, 100, 10000, 1},
  };
  for (const auto& c : cases) {
    PreRecordBuffer buffer(c.keepMs, c.maxBytes);
    for (int i = 1; i <= c.frames; ++i) buffer.Add(frame(i % 10 == 0), i * 100);
    EXPECT_EQ(buffer.Frames(), c.kept) << c.keepMs << " " << c.maxBytes << " " << c.frames;
    EXPECT_EQ(buffer.OldestMs(), c.oldestMs) << c.keepMs << " " << c.maxBytes;
    EXPECT_EQ(buffer.Bytes(), c.kept * 1000);
    const auto all = buffer.From(0, -1);
    if (!all.empty()) {
      EXPECT_TRUE(all.front()->keyFrame);
    }
  }
  PreRecordBuffer buffer(10000, 1u << 20);
  for (int i = 0; i < 50; ++i) buffer.Add(frame(i % 10 == 0), i * 100);
  // From the key frame at or before the time; groups holding what was written already go.
  EXPECT_EQ(buffer.From(2500, -1).front()->wallUtcMs, 2000);
  EXPECT_EQ(buffer.From(2000, -1).size(), 30u);
  EXPECT_EQ(buffer.From(2500, 3100).front()->wallUtcMs, 4000);
  EXPECT_TRUE(buffer.From(2500, 4900).empty());
  // Another codec: the kept frames go.
  EncodedFrame mjpg = frame(true);
  mjpg.codec = "MJPG";
  buffer.Add(mjpg, 5000);
  EXPECT_EQ(buffer.Frames(), 1u);
}

TEST(MotionThumbnailTest, APictureOfTheEventIsWrittenSmallBesideTheSegments) {
  testsupport::TempDir root;
  const std::int64_t start = kT0 + 1234;
  std::string first, second, error;
  ASSERT_TRUE(NewThumbnailPath(root.Path(), kKey, start, first, error)) << error;
  const std::string folder =
      RecordingsFolder(root.Path()) + kKey + "/Events/" + LocalTimeText(start, "%Y-%m-%d") + "/";
  EXPECT_EQ(first, folder + LocalTimeText(start, "%H-%M-%S") + ".jpg");
  for (const auto& [picture, format] :
       {std::pair{recordingtest::Picture(1920, 1080, 3), PixelFormat::kBgr24},
        std::pair{recordingtest::Picture(200, 100, 4), PixelFormat::kBgrx32}}) {
    Image source = picture;
    if (format == PixelFormat::kBgrx32) {
      source.Allocate(picture.width, picture.height, PixelFormat::kBgrx32);
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
          std::copy_n(picture.Row(y) + 3 * x, 3, source.Row(y) + 4 * x);
          source.Row(y)[4 * x + 3] = 255;
        }
    }
    ASSERT_TRUE(WriteThumbnail(source, first, error)) << error;
    const std::string jpeg = recordingtest::ReadFile(first);
    int width = 0, height = 0;
    ASSERT_TRUE(JpegFrameSize(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(),
                              width, height));
    // 320 wide with the picture's shape; a smaller one as it is.
    EXPECT_EQ(width, std::min(320, picture.width));
    EXPECT_EQ(height, picture.width > 320 ? 180 : picture.height);
  }
  // The name is taken now.
  ASSERT_TRUE(NewThumbnailPath(root.Path(), kKey, start, second, error)) << error;
  EXPECT_EQ(second, folder + LocalTimeText(start, "%H-%M-%S") + "-2.jpg");

  EXPECT_FALSE(WriteThumbnail(Image{}, first, error));
  EXPECT_EQ(error, "WriteThumbnail exception: there is no picture");
  std::string refused;
  EXPECT_FALSE(NewThumbnailPath(root.Path(), "../x", start, refused, error));
  EXPECT_EQ(refused, "");
  EXPECT_EQ(error.rfind("ThumbnailPath exception: ", 0), 0u) << error;

  const std::string rec = RecordingsFolder(root.Path());
  struct Case {
    std::string path;
    bool thumbnail;
  } cases[] = {
      {first, true},
      {second, true},
      {rec + "ABC/Events/2024-03-05/16-00-01-12.jpg", true},
      {rec + "ABC/2024-03-05/16-00-01.mkv", false},
      {rec + "ABC/Events/2024-03-05/16-00-01.mkv", false},
      {rec + "ABC/Events/2024-03-05/../16-00-01.jpg", false},
      {rec + "A.C/Events/2024-03-05/16-00-01.jpg", false},
      {rec + "ABC/Events/20240305/16-00-01.jpg", false},
      {rec + "ABC/Events/2024-03-05/x/16-00-01.jpg", false},
      {"/etc/ABC/Events/2024-03-05/16-00-01.jpg", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsThumbnailPath(root.Path(), c.path), c.thumbnail) << c.path;
}

}  // namespace
