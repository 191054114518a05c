// The live stream's fragments of real H.264 (libx264's, and the RTSP test camera's through the
// RTSP source) written to a file as a browser would get them, and read back by ffprobe.
#include "engine/live/LiveFragmenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/live/LiveClips.h"
#include "engine/source/RtspFrameSource.h"
#include "engine/source/StreamLimits.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using namespace livetest;

namespace {

#define REQUIRE_FFMPEG()                                                                       \
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("ffmpeg") && testsupport::HaveProgram("ffprobe"), \
                    "ffmpeg is not installed")

constexpr std::int64_t kArrival0 = 1700000000123456;  // µs since 1970

// What a stretch of fragments looks like in a file: its init segment, then the fragments.
struct Part {
  std::shared_ptr<const LiveInit> init;
  std::vector<LiveFragment> fragments;
  std::vector<std::int64_t> arrivals;

  std::string Bytes() const {
    std::string bytes = *init->bytes;
    for (const LiveFragment& f : fragments) bytes += *f.bytes;
    return bytes;
  }
};

// Feeds frames and cuts the fragments into parts at each new init segment.
class Feeder {
 public:
  void Feed(const EncodedFrame& frame, std::int64_t arrivalUs) {
    LiveFragment fragment;
    std::string error;
    const LiveFragmenter::Result r = fragmenter.Feed(frame, arrivalUs, fragment, error);
    ASSERT_EQ(r, LiveFragmenter::Result::Fragment) << "frame " << fed << ": " << error;
    ++fed;
    if (parts.empty() || parts.back().init != fragment.init)
      parts.push_back(Part{fragment.init, {}, {}});
    parts.back().fragments.push_back(fragment);
    parts.back().arrivals.push_back(arrivalUs);
  }

  LiveFragmenter fragmenter;
  std::vector<Part> parts;
  int fed = 0;
};

// ffprobe decodes every frame of the part; its packets are the frames at the decode times the
// fragments state, key frames where the camera's were; the prft of each fragment holds the
// arrival time it was given and the fragment's decode time.
void ExpectPlays(const Part& part, const std::string& path, const std::vector<bool>& keys,
                 const std::string& what) {
  const std::string bytes = part.Bytes();
  WriteFile(path, bytes);
  const Probe probe = ProbeFile(path);
  EXPECT_EQ(probe.errors, "") << what;
  EXPECT_EQ(probe.codec, "h264") << what;
  EXPECT_EQ(probe.width, part.init->width) << what;
  EXPECT_EQ(probe.height, part.init->height) << what;
  EXPECT_EQ(probe.timeBase, "1/90000") << what;
  EXPECT_EQ(probe.decodedFrames, static_cast<long>(part.fragments.size())) << what;
  ASSERT_EQ(probe.packets.size(), part.fragments.size()) << what;
  ASSERT_EQ(keys.size(), part.fragments.size()) << what;

  std::vector<std::string> types;
  const std::vector<ReadFragment> read = ReadFragments(bytes, &types);
  ASSERT_EQ(read.size(), part.fragments.size()) << what;
  ASSERT_GE(types.size(), 2u);
  EXPECT_EQ(types[0], "ftyp");
  EXPECT_EQ(types[1], "moov");
  for (std::size_t i = 0; i < read.size(); ++i) {
    const LiveFragment& f = part.fragments[i];
    const ProbedPacket& p = probe.packets[i];
    EXPECT_EQ(p.dts, static_cast<std::int64_t>(f.decodeTime)) << what << " frame " << i;
    EXPECT_GT(p.duration, 0) << what << " frame " << i;
    EXPECT_EQ(read[i].duration, f.duration) << what << " frame " << i;
    EXPECT_EQ(p.key, keys[i]) << what << " frame " << i;
    if (i > 0) {
      EXPECT_GT(p.dts, probe.packets[i - 1].dts) << what << " frame " << i;
      EXPECT_EQ(read[i].sequence, read[i - 1].sequence + 1) << what << " frame " << i;
    }
    EXPECT_EQ(UnixMicrosecondsFromNtp(read[i].prftNtp), part.arrivals[i]) << what << " frame " << i;
    EXPECT_EQ(read[i].prftMediaTime, read[i].tfdt) << what << " frame " << i;
    EXPECT_EQ(read[i].tfdt, f.decodeTime) << what << " frame " << i;
  }
  EXPECT_EQ(types.size(), 2 + 3 * part.fragments.size()) << what << ": prft, moof, mdat each";
}

std::vector<bool> Keys(const std::vector<ClipFrame>& clip) {
  std::vector<bool> keys;
  for (const ClipFrame& f : clip) keys.push_back(f.key);
  return keys;
}

}  // namespace

// The camera's clock paces the frames while it agrees with the arrivals; a restart of its
// counter (a jump back) hands the pace to the arrivals for that step.
TEST(LiveFragmenter, ClipPlaysWithTheCamerasTimesAndItsArrivals) {
  REQUIRE_FFMPEG();
  testsupport::TempDir dir;
  const std::vector<ClipFrame> clip = EncodeClip(dir.Path(), "640x360", "high", "3.1", 50, 12);
  ASSERT_EQ(clip.size(), 50u);
  Feeder feeder;
  std::vector<std::int64_t> arrivals;
  for (int i = 0; i < 50; ++i) {
    // The network's jitter (up to 14 ms) is in the arrivals, not in the camera's clock.
    const std::int64_t arrival = kArrival0 + i * 40000 + (i % 3) * 7000;
    const std::int64_t stamp = i < 30 ? 5000000 + i * 40000 : (i - 30) * 40000;
    feeder.Feed(H264Frame(clip[static_cast<std::size_t>(i)], stamp), arrival);
    arrivals.push_back(arrival);
  }
  ASSERT_EQ(feeder.parts.size(), 1u) << "one init segment for one stream";
  const Part& part = feeder.parts[0];
  EXPECT_EQ(part.init->mimeType, "video/mp4; codecs=\"avc1.64001F\"");
  EXPECT_EQ(part.init->width, 640);
  EXPECT_EQ(part.init->height, 360);

  // Frame 30's step comes from the arrivals (29 -> 30: 40 ms - 14 ms); each fragment lasts the
  // step before it, the first one frame of 25 a second.
  const std::uint64_t at30 = 29 * 3600 + (arrivals[30] - arrivals[29]) * 9 / 100;
  for (std::size_t i = 0; i < 50; ++i) {
    const LiveFragment& f = part.fragments[i];
    const std::uint64_t expected = i < 30 ? i * 3600 : at30 + (i - 30) * 3600;
    EXPECT_EQ(f.decodeTime, expected) << "frame " << i;
    EXPECT_EQ(f.duration, i == 0 ? 3600u : i == 30 ? at30 - 29 * 3600 : 3600u) << "frame " << i;
    EXPECT_EQ(f.keyFrame, i % 12 == 0) << "frame " << i;
    EXPECT_EQ(f.sequence, i + 1);
  }
  ExpectPlays(part, dir.Path() + "live.mp4", Keys(clip), "high 640x360");
}

// A camera switched from a baseline 320x240 stream to a high profile 640x360 one: a new init
// segment at the switch, and the times and sequence numbers go on across it.
TEST(LiveFragmenter, SizeAndProfileChangeMakeANewInitSegment) {
  REQUIRE_FFMPEG();
  testsupport::TempDir dir;
  const std::vector<ClipFrame> small = EncodeClip(dir.Path(), "320x240", "baseline", "2.1", 25, 10);
  const std::vector<ClipFrame> large = EncodeClip(dir.Path(), "640x360", "high", "3.1", 25, 10);
  ASSERT_EQ(small.size() + large.size(), 50u);
  Feeder feeder;
  for (int i = 0; i < 50; ++i) {
    const ClipFrame& frame =
        i < 25 ? small[static_cast<std::size_t>(i)] : large[static_cast<std::size_t>(i - 25)];
    // No time stamps from this camera: the arrivals pace it.
    feeder.Feed(H264Frame(frame, -1), kArrival0 + i * 40000);
  }
  ASSERT_EQ(feeder.parts.size(), 2u);
  const Part& first = feeder.parts[0];
  const Part& second = feeder.parts[1];
  EXPECT_EQ(first.init->mimeType, "video/mp4; codecs=\"avc1.42C015\"");
  EXPECT_EQ(second.init->mimeType, "video/mp4; codecs=\"avc1.64001F\"");
  EXPECT_EQ(second.init->width, 640);
  ASSERT_EQ(first.fragments.size(), 25u);
  ASSERT_EQ(second.fragments.size(), 25u);
  EXPECT_EQ(second.fragments.front().sequence, 26u);
  EXPECT_EQ(second.fragments.front().decodeTime, 25u * 3600);
  EXPECT_TRUE(second.fragments.front().keyFrame);

  ExpectPlays(first, dir.Path() + "small.mp4", Keys(small), "baseline 320x240");
  ExpectPlays(second, dir.Path() + "large.mp4", Keys(large), "high 640x360");
  EXPECT_EQ(ProbeFile(dir.Path() + "small.mp4").profile, "Constrained Baseline");
  EXPECT_EQ(ProbeFile(dir.Path() + "large.mp4").profile, "High");
}

namespace {

// Feeds the fragmenter from the RTSP source's reader, with the wall clock as the arrival time.
class FragmentingSink : public FrameSink {
 public:
  explicit FragmentingSink(int frames) : frames_(frames) {}
  void Frame(const EncodedFrame& frame, Image*) override {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    keys.push_back(frame.keyFrame);
    feeder.Feed(frame, now);
    if (feeder.fed >= frames_) stop_ = true;
  }
  bool StopRequested() const override { return stop_; }

  Feeder feeder;
  std::vector<bool> keys;

 private:
  int frames_;
  bool stop_ = false;
};

}  // namespace

// The RTSP test camera sends its parameter sets only in the session description and changes
// its picture size after a second; the RTSP source hands its frames over as the recorder gets
// them (nothing decoded).
TEST(LiveFragmenter, RtspCameraThroughTheSource) {
  SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
  REQUIRE_FFMPEG();
  testsupport::TempDir dir;
  testsupport::RtspCamera camera({"--size", "640x480", "--switch-size", "320x240", "--switch-after",
                                  "1", "--key-interval", "5", "--config-interval", "0"});
  RtspFrameSource source;
  auto wish = std::make_shared<DecodeWish>();
  wish->noPicture = true;
  std::string error;
  ASSERT_TRUE(source.Prepare(camera.Url(), StreamLimits{}, wish, error)) << error;
  FragmentingSink sink(30);
  const EndInfo end = source.Run(sink);
  EXPECT_EQ(end.reason, EndReason::Requested) << end.detail;
  ASSERT_EQ(sink.feeder.fed, 30);
  ASSERT_EQ(sink.feeder.parts.size(), 2u);
  const Part& before = sink.feeder.parts[0];
  const Part& after = sink.feeder.parts[1];
  EXPECT_EQ(before.init->width, 640);
  EXPECT_EQ(before.init->height, 480);
  EXPECT_EQ(after.init->width, 320);
  EXPECT_EQ(after.init->height, 240);
  const std::vector<bool> keysBefore(
      sink.keys.begin(), sink.keys.begin() + static_cast<std::ptrdiff_t>(before.fragments.size()));
  const std::vector<bool> keysAfter(
      sink.keys.begin() + static_cast<std::ptrdiff_t>(before.fragments.size()), sink.keys.end());
  ExpectPlays(before, dir.Path() + "before.mp4", keysBefore, "camera 640x480");
  ExpectPlays(after, dir.Path() + "after.mp4", keysAfter, "camera 320x240");
}
