// The live channel between the camera's reader and the viewers: what a viewer coming in gets,
// within the channel's limits, and viewers on threads of their own while the camera's frames
// come, each writing what it would send to a browser into files that ffprobe must play.
#include "engine/live/LiveChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/live/LiveClips.h"
#include "engine/live/LiveFragmenter.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using namespace livetest;
using namespace std::chrono_literals;

namespace {

LiveFragment Made(bool key, std::size_t bytes, const std::shared_ptr<const LiveInit>& init) {
  LiveFragment f;
  f.init = init;
  f.keyFrame = key;
  f.bytes = std::make_shared<const std::string>(bytes, key ? 'K' : 'P');
  return f;
}

std::vector<bool> KeysOf(const LiveRead& read) {
  std::vector<bool> keys;
  for (const LiveFragment& f : read.fragments) keys.push_back(f.keyFrame);
  return keys;
}

}  // namespace

TEST(LiveChannel, KeepsFromTheNewestKeyFrameWithinItsLimits) {
  LiveChannel channel(LiveChannel::Limits{10000, 8});
  auto init = std::make_shared<const LiveInit>();
  EXPECT_EQ(channel.Read(0).next, 0u) << "nothing to join yet";

  channel.Add(Made(true, 1000, init));                              // 1
  for (int i = 0; i < 4; ++i) channel.Add(Made(false, 500, init));  // 2..5
  LiveRead join = channel.Read(0);
  EXPECT_TRUE(join.skipped);
  EXPECT_EQ(join.first, 1u);
  EXPECT_EQ(join.next, 6u);
  EXPECT_EQ(KeysOf(join), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_EQ(join.fragments[0].init, init);

  // A key frame: a viewer coming in starts there; one a little behind loses nothing.
  channel.Add(Made(true, 1000, init));  // 6
  channel.Add(Made(false, 500, init));  // 7
  join = channel.Read(0);
  EXPECT_EQ(join.first, 6u);
  EXPECT_EQ(join.fragments.size(), 2u);
  LiveRead behind = channel.Read(4);
  EXPECT_FALSE(behind.skipped);
  EXPECT_EQ(behind.first, 4u);
  EXPECT_EQ(behind.fragments.size(), 4u);
  // The next key frame drops the group one behind reads, and moves it to the newest.
  channel.Add(Made(true, 1000, init));  // 8
  behind = channel.Read(4);
  EXPECT_TRUE(behind.skipped);
  EXPECT_EQ(behind.first, 8u);
  EXPECT_EQ(behind.next, 9u);
  EXPECT_FALSE(channel.Read(6).skipped);
  const LiveRead atTheEdge = channel.Read(9);
  EXPECT_FALSE(atTheEdge.skipped);
  EXPECT_TRUE(atTheEdge.fragments.empty());
  EXPECT_EQ(atTheEdge.next, 9u);

  // A group of pictures longer than 8 fragments: the group before goes, then its own oldest,
  // the key frame among them; a viewer coming in waits for the next key frame, one up to date
  // does not notice.
  for (int i = 0; i < 8; ++i) channel.Add(Made(false, 500, init));  // 9..16
  join = channel.Read(0);
  EXPECT_TRUE(join.skipped);
  EXPECT_TRUE(join.fragments.empty());
  EXPECT_EQ(join.next, 0u);
  EXPECT_TRUE(channel.Read(8).skipped);
  const LiveRead goesOn = channel.Read(14);
  EXPECT_FALSE(goesOn.skipped);
  EXPECT_EQ(goesOn.fragments.size(), 3u);
  EXPECT_EQ(goesOn.next, 17u);

  // Bytes count as well: a key frame of 6000 and two of 2500 are more than 10000.
  const auto newInit = std::make_shared<const LiveInit>();
  channel.Add(Made(true, 6000, newInit));   // 17
  channel.Add(Made(false, 2500, newInit));  // 18
  join = channel.Read(0);
  EXPECT_EQ(join.first, 17u);
  EXPECT_EQ(join.fragments[0].init, newInit);
  channel.Add(Made(false, 2500, newInit));  // 19
  EXPECT_EQ(channel.Read(0).next, 0u);
  EXPECT_EQ(channel.Read(18).fragments.size(), 2u);

  // The camera away: nothing to join; a viewer up to date goes on with the next key frame.
  channel.Clear();
  EXPECT_EQ(channel.Read(0).next, 0u);
  EXPECT_TRUE(channel.Read(20).fragments.empty());
  EXPECT_FALSE(channel.Read(20).skipped);
  channel.Add(Made(true, 1000, newInit));  // 20
  EXPECT_EQ(channel.Read(20).fragments.size(), 1u);
  EXPECT_FALSE(channel.Read(20).skipped);
  EXPECT_EQ(channel.Read(0).first, 20u);
}

namespace {

// What one viewer sent, a file per init segment, and how its reading went.
struct Viewer {
  std::vector<std::string> files;  // init segment and fragments, as sent
  std::vector<std::vector<bool>> keys;
  std::uint64_t first = 0;  // the first fragment's number
  int skips = 0;            // times it was moved to a key frame after it began
  bool gap = false;         // a fragment's number was not the one after the last

  void Send(const LiveFragment& f, const std::shared_ptr<const LiveInit>& sentInit) {
    if (f.init != sentInit) {
      files.push_back(*f.init->bytes);
      keys.emplace_back();
    }
    files.back() += *f.bytes;
    keys.back().push_back(f.keyFrame);
  }
};

// Reads from the channel until it has the fragment numbered last; wait(next) blocks until a
// fragment numbered next or later may be there.
template <typename Wait>
void Watch(LiveChannel& channel, std::uint64_t last, Viewer& viewer, Wait wait) {
  std::uint64_t next = 0;
  std::shared_ptr<const LiveInit> sentInit;
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (next <= last && std::chrono::steady_clock::now() < until) {
    const LiveRead read = channel.Read(next);
    if (read.skipped && next != 0) ++viewer.skips;
    if (!read.fragments.empty()) {
      if (viewer.first == 0)
        viewer.first = read.first;
      else if (read.first != next)
        viewer.gap = true;
      for (const LiveFragment& f : read.fragments) {
        viewer.Send(f, sentInit);
        sentInit = f.init;
      }
    }
    next = read.next;
    if (next <= last) wait(next);
  }
}

}  // namespace

TEST(LiveChannel, ViewersComingInAtAnyTimeGetAPlayableStream) {
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("ffmpeg") && testsupport::HaveProgram("ffprobe"),
                    "ffmpeg is not installed");
  testsupport::TempDir dir;
  std::vector<ClipFrame> frames = EncodeClip(dir.Path(), "320x240", "baseline", "2.1", 30, 10);
  const std::vector<ClipFrame> large = EncodeClip(dir.Path(), "640x360", "high", "3.1", 30, 10);
  frames.insert(frames.end(), large.begin(), large.end());
  ASSERT_EQ(frames.size(), 60u);

  LiveChannel channel;
  std::atomic<int> fed{0};
  // The camera's reader: the fragmenter and the channel on its thread.
  std::thread camera([&] {
    LiveFragmenter fragmenter;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      LiveFragment fragment;
      std::string error;
      const std::int64_t at = 1700000000000000 + static_cast<std::int64_t>(i) * 40000;
      if (fragmenter.Feed(H264Frame(frames[i], -1), at, fragment, error) ==
          LiveFragmenter::Result::Fragment)
        channel.Add(fragment);
      else
        ADD_FAILURE() << "frame " << i << ": " << error;
      ++fed;
      std::this_thread::sleep_for(3ms);
    }
  });

  // Viewers come in at the start, in the first picture size's third group of pictures, and
  // in the second size's second; two wait on the channel, one is told by a subscription.
  Viewer early, middle, late;
  auto waitOnChannel = [&](std::uint64_t next) { channel.WaitFor(next, 2s); };
  std::thread earlyThread([&] { Watch(channel, 60, early, waitOnChannel); });
  std::thread middleThread([&] {
    while (fed < 24) std::this_thread::sleep_for(1ms);
    Watch(channel, 60, middle, waitOnChannel);
  });
  std::thread lateThread([&] {
    while (fed < 45) std::this_thread::sleep_for(1ms);
    std::mutex lock;
    std::condition_variable told;
    std::uint64_t added = 0;
    LiveChannel::Subscription subscription = channel.Subscribe([&] {
      std::lock_guard<std::mutex> hold(lock);
      ++added;
      told.notify_all();
    });
    std::uint64_t seen = 0;
    Watch(channel, 60, late, [&](std::uint64_t) {
      std::unique_lock<std::mutex> hold(lock);
      told.wait_for(hold, 2s, [&] { return added != seen; });
      seen = added;
    });
  });
  camera.join();
  earlyThread.join();
  middleThread.join();
  lateThread.join();

  // Each starts at the newest key frame when it came in: no earlier than the one before it
  // came in (fragments 1, 21, 41; the picture size changes at 31).
  struct Expect {
    const char* name;
    const Viewer& viewer;
    std::uint64_t keyBefore;
  } expects[] = {{"early", early, 1}, {"middle", middle, 21}, {"late", late, 41}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.name);
    EXPECT_FALSE(e.viewer.gap);
    EXPECT_EQ(e.viewer.skips, 0);
    EXPECT_GE(e.viewer.first, e.keyBefore);
    EXPECT_EQ((e.viewer.first - 1) % 10, 0u) << "starts at a key frame: " << e.viewer.first;
    const std::size_t files = e.viewer.first < 31 ? 2 : 1;
    ASSERT_EQ(e.viewer.files.size(), files);
    std::size_t frames = 0;
    for (std::size_t k = 0; k < files; ++k) {
      const std::string path = dir.Path() + e.name + std::to_string(k) + ".mp4";
      WriteFile(path, e.viewer.files[k]);
      const Probe probe = ProbeFile(path);
      EXPECT_EQ(probe.errors, "");
      EXPECT_EQ(probe.decodedFrames, static_cast<long>(e.viewer.keys[k].size()));
      EXPECT_TRUE(e.viewer.keys[k].front());
      EXPECT_EQ(probe.width, k + 1 == files ? 640 : 320);
      frames += e.viewer.keys[k].size();
    }
    EXPECT_EQ(frames, 61 - e.viewer.first) << "every fragment from the first to the last";
  }
}
