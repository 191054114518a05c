// The pictures made for the web page of cameras a browser cannot play as fragmented MP4, and the
// snapshots of any view: real frames from ffmpeg's encoders and libjpeg-turbo, decoded back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/codec/JpegCodec.h"
#include "engine/live/ConversionSlots.h"
#include "engine/live/LiveChannel.h"
#include "engine/live/LiveFragmenter.h"
#include "engine/live/LivePictureMaker.h"
#include "engine/live/LiveSnapshot.h"
#include "engine/live/PictureCoder.h"
#include "support/PlayTestFiles.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using vistrelon::ConversionSlots;
using vistrelon::LiveChannel;
using vistrelon::LiveSnapshot;
using vistrelon::PictureCoder;

// A camera-like JPEG of w x h.
std::string MakeJpeg(int w, int h, int shade = 0) {
  // Each pixel is set from its own coordinates, so the picture has gradients and a XOR pattern
  // instead of flat colour, and it compresses like a real scene. The uint8 casts wrap, so x = 300
  // gives 44. `shade` shifts two channels, which lets two pictures of the same size differ in
  // their bytes.
  vistrelon::Image image;
  image.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are three bytes each, so pixel x of a row starts at byte x * 3.
      std::uint8_t* p = image.Row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x + shade);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>((x ^ y) + shade);
    }
  std::vector<std::uint8_t> out;
  std::string error;
  // A failed encode is recorded as a test failure, but the bytes, which may be empty, are still
  // returned.
  EXPECT_TRUE(vistrelon::EncodeJpeg(image, 85, out, error)) << error;
  return std::string(out.begin(), out.end());
}

// The size of a JPEG that decodes whole; 0 x 0 otherwise.
std::pair<int, int> Decoded(const std::string& jpeg) {
  vistrelon::JpegDecoder decoder;
  vistrelon::Image image;
  std::string error;
  // A failed decode gives 0 x 0, so a size comparison fails plainly instead of reading a
  // half-filled image.
  if (!decoder.Decode(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), image,
                      error))
    return {0, 0};
  return {image.width, image.height};
}

// The pointer is only valid while `s` lives and is not changed.
const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The bytes are copied into a shared string, so the frame stays valid however long the channel or
// a maker keeps it.
std::shared_ptr<const vistrelon::LiveFrame> Frame(const std::string& codec,
                                                  const std::vector<std::uint8_t>& bytes,
                                                  bool key) {
  auto frame = std::make_shared<vistrelon::LiveFrame>();
  frame->codec = codec;
  frame->bytes = std::make_shared<const std::string>(bytes.begin(), bytes.end());
  frame->keyFrame = key;
  return frame;
}

std::shared_ptr<const vistrelon::LiveFrame> JpegFrame(const std::string& jpeg) {
  // Every JPEG frame is passed as a key frame.
  return Frame("MJPG", std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), true);
}

TEST(PictureCoderTest, H265FramesDecodeInOrderComeAtMost960WideAndABrokenFrameCostsLittle) {
  testsupport::TempDir dir;
  const auto frames = playtest::FfmpegH264Frames(dir.Path(), 2, 10, 10, "1280x720", true);
  ASSERT_EQ(frames.size(), 20u);
  PictureCoder coder;
  std::string problem, jpeg;
  int w = 0, h = 0;
  // Before any frame is decoded there is no picture, so Encode must fail.
  EXPECT_FALSE(coder.Encode(960, jpeg, w, h, problem));
  int pictures = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The junk goes in before frame 4, which is still fed afterwards. The decoder must take up the
    // real stream again after the junk. The junk's own result is ignored.
    if (i == 4) {
      // Garbage where a frame should be: said, skipped, and the stream goes on.
      const std::vector<std::uint8_t> junk{0, 0, 0, 1, 0x26, 0x01, 0xFF, 0x13, 0x77, 0, 0, 1, 0x7E};
      coder.Decode("HEVC", junk.data(), junk.size(), problem);
    }
    if (coder.Decode("HEVC", frames[i].bytes.data(), frames[i].bytes.size(), problem)) ++pictures;
  }
  // At least 15 of the 20 real frames must give a picture, which leaves room for a few that give
  // none.
  EXPECT_GE(pictures, 15);
  ASSERT_TRUE(coder.HasPicture());
  EXPECT_EQ(coder.Width(), 1280);
  EXPECT_EQ(coder.Height(), 720);
  // The 960 limit keeps the shape: 1280 x 720 is scaled by 960 / 1280 = 0.75, and 720 * 0.75 =
  // 540.
  ASSERT_TRUE(coder.Encode(960, jpeg, w, h, problem)) << problem;
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(960, 540));
  EXPECT_EQ(Decoded(jpeg), std::make_pair(960, 540));
  // A limit of 0 gives the picture at its decoded size, unscaled.
  ASSERT_TRUE(coder.Encode(0, jpeg, w, h, problem)) << problem;
  EXPECT_EQ(Decoded(jpeg), std::make_pair(1280, 720));

  // Bytes that are no frame at all give no picture and no crash.
  PictureCoder fresh;
  const std::string noise(5000, '\x55');
  EXPECT_FALSE(fresh.Decode("HEVC", Bytes(noise), noise.size(), problem));
  EXPECT_FALSE(fresh.HasPicture());
  EXPECT_FALSE(fresh.Decode("VP80", Bytes(noise), noise.size(), problem));
  // `problem` is not cleared between calls, so this only shows that a failure left some message.
  EXPECT_NE(problem, "");
}

TEST(PictureCoderTest, AnMjpegPictureThatFitsIsSentAsItIsALargerOneScaledDown) {
  PictureCoder coder;
  std::string problem, jpeg;
  int w = 0, h = 0;
  const std::string small = MakeJpeg(640, 480);
  ASSERT_TRUE(coder.Decode("MJPG", Bytes(small), small.size(), problem)) << problem;
  ASSERT_TRUE(coder.Encode(960, jpeg, w, h, problem)) << problem;
  // A JPEG no wider than the limit comes back byte for byte, not coded again.
  EXPECT_EQ(jpeg, small);
  const std::string large = MakeJpeg(1920, 1080);
  ASSERT_TRUE(coder.Decode("MJPG", Bytes(large), large.size(), problem)) << problem;
  ASSERT_TRUE(coder.Encode(960, jpeg, w, h, problem)) << problem;
  // 1920 x 1080 scaled to 960 wide is 1080 * 960 / 1920 = 540 high.
  EXPECT_EQ(Decoded(jpeg), std::make_pair(960, 540));

  // A broken picture: refused when it has no header, a failed coding when its data is cut.
  const std::string noise(3000, '\x42');
  // Bytes without a JPEG header are refused by Decode itself.
  EXPECT_FALSE(coder.Decode("MJPG", Bytes(noise), noise.size(), problem));
  EXPECT_NE(problem, "");
  // The first 700 bytes keep the header but cut the data. Decode may accept them, and the failure
  // may only show up in Encode.
  const std::string cut = large.substr(0, 700);
  if (coder.Decode("MJPG", Bytes(cut), cut.size(), problem))
    coder.Encode(960, jpeg, w, h, problem);  // whatever libjpeg makes of it, nothing crashes
}

TEST(ConversionSlotsTest, NoMoreThanTheLimitAtATime) {
  // A slot stays taken while its handle lives. Assigning `{}` to the handle, as the thread below
  // does, frees it.
  ConversionSlots slots(2);
  auto a = slots.Take(0ms);
  auto b = slots.Take(0ms);
  ASSERT_TRUE(a && b);
  const auto start = std::chrono::steady_clock::now();
  // With both slots held, a third Take must wait the whole 100 ms before failing, as the elapsed
  // time checks.
  EXPECT_FALSE(slots.Take(100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  // The thread frees `a` after 50 ms, so the 5 s wait below should end soon after that instead of
  // timing out.
  std::thread giver([&] {
    std::this_thread::sleep_for(50ms);
    a = {};
  });
  EXPECT_TRUE(slots.Take(5s));
  giver.join();
  // `b` is still held here, so one of the three slots is in use.
  slots.SetLimit(3);
  EXPECT_TRUE(slots.Take(0ms));
}

TEST(LivePictureMakerTest, PicturesOnlyWhileWatchedAtMostFiveASecondAndAtMost960Wide) {
  auto channel = std::make_shared<LiveChannel>();
  auto slots = std::make_shared<ConversionSlots>(1);
  std::vector<std::string> said;
  // Problems the maker reports are collected in `said`.
  vistrelon::LivePictureMaker maker(channel, slots,
                                    [&](const std::string& p) { said.push_back(p); });
  const std::string large = MakeJpeg(1280, 720);
  // Nobody watches: nothing is made.
  for (int i = 0; i < 10; ++i) {
    channel->AddFrame(JpegFrame(large));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(channel->Picture().number, 0u);

  int heard = 0;
  // The subscription lasts as long as `watching` lives. The callback counts notifications.
  auto watching = channel->Subscribe([&] { ++heard; });
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 2s) {
    channel->AddFrame(JpegFrame(large));
    std::this_thread::sleep_for(25ms);
  }
  const auto picture = channel->Picture();
  EXPECT_GE(picture.number, 6u);
  // Frames arrive every 25 ms for 2 s. At 5 pictures a second that gives about 10. The bounds
  // allow a slow first picture and one picture at the edge of the window.
  EXPECT_LE(picture.number, 11u);  // 40 a second sent, 5 a second made
  // Each picture made must have told the subscriber at least once.
  EXPECT_GE(heard, static_cast<int>(picture.number));
  ASSERT_TRUE(picture.jpeg);
  // 1280 x 720 is scaled to 960 wide, 540 high.
  EXPECT_EQ(Decoded(*picture.jpeg), std::make_pair(960, 540));
  EXPECT_EQ(std::make_pair(picture.width, picture.height), std::make_pair(960, 540));

  // A broken picture is said once, however often it comes.
  const std::string noise(2000, '\x11');
  // The broken frames come 250 ms apart, slower than the picture rate, so each can be tried.
  // `said` was empty before, because the good pictures reported nothing.
  for (int i = 0; i < 6; ++i) {
    channel->AddFrame(JpegFrame(noise));
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(said.size(), 1u);

  // While a snapshot holds the one slot, no picture is made.
  {
    // The test takes the only slot, so the maker has none for about 600 ms of frames.
    const auto held = slots->Take(1s);
    ASSERT_TRUE(held);
    const auto before = channel->Picture().number;
    for (int i = 0; i < 12; ++i) {
      // The shade changes with i, so each of these pictures has different bytes.
      channel->AddFrame(JpegFrame(MakeJpeg(320, 240, i)));
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(channel->Picture().number, before);
  }
  // `held` was freed at the end of the block. The 320 x 240 size shows that a new picture was made
  // from these frames, unscaled because it is narrower than 960.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Decoded(*channel->Picture().jpeg), std::make_pair(320, 240));
}

// A view that goes ends its maker on the recorder's own thread: that waits for no pause.
TEST(LivePictureMakerTest, EndsAtOnceWhetherIdleOrWaitingForASlot) {
  auto channel = std::make_shared<LiveChannel>();
  auto slots = std::make_shared<ConversionSlots>(1);
  // A null problem callback is accepted.
  auto maker = std::make_unique<vistrelon::LivePictureMaker>(channel, slots, nullptr);
  // This gives the maker time to settle idle before its destruction is timed.
  std::this_thread::sleep_for(100ms);
  auto start = std::chrono::steady_clock::now();
  maker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);

  // The test keeps the only slot for the rest of the test. A watched frame then leaves the maker
  // waiting for a slot, and it must still end within 50 ms.
  const auto held = slots->Take(0ms);
  maker = std::make_unique<vistrelon::LivePictureMaker>(channel, slots, nullptr);
  auto watching = channel->Subscribe([] {});
  channel->AddFrame(JpegFrame(MakeJpeg(64, 48)));
  std::this_thread::sleep_for(400ms);
  start = std::chrono::steady_clock::now();
  maker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
  // The slot was never freed, so no picture was made.
  EXPECT_EQ(channel->Picture().number, 0u);
}

TEST(LivePictureMakerTest, H265FramesAreDecodedInOrderFromAKeyFrame) {
  testsupport::TempDir dir;
  // 30 frames 100 ms apart is about 3.3 s with the wait below. At 5 pictures a second that allows
  // up to about 16. The key flags are passed on, so decoding can begin at a key frame.
  const auto frames = playtest::FfmpegH264Frames(dir.Path(), 3, 10, 10, "1280x720", true);
  ASSERT_EQ(frames.size(), 30u);
  auto channel = std::make_shared<LiveChannel>();
  std::vector<std::string> said;
  vistrelon::LivePictureMaker maker(channel, std::make_shared<ConversionSlots>(1),
                                    [&](const std::string& p) { said.push_back(p); });
  auto watching = channel->Subscribe([] {});
  for (const auto& f : frames) {
    channel->AddFrame(Frame("HEVC", f.bytes, f.key));
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(300ms);
  const auto picture = channel->Picture();
  EXPECT_GE(picture.number, 8u);
  EXPECT_LE(picture.number, 16u);
  ASSERT_TRUE(picture.jpeg);
  EXPECT_EQ(Decoded(*picture.jpeg), std::make_pair(960, 540));
  EXPECT_TRUE(said.empty()) << said.front();
}

TEST(LiveSnapshotTest, TheNewestPictureAtFullSizeFromFragmentsOrFrames) {
  testsupport::TempDir dir;
  LiveChannel channel;
  ConversionSlots slots(1);
  std::string jpeg, problem;
  // An empty channel has nothing to take a picture from.
  EXPECT_EQ(LiveSnapshot::Make(channel, slots, 1s, jpeg, problem), LiveSnapshot::Result::NoPicture);

  // H.264: decoded from the fragments since the newest key frame.
  const auto h264 = playtest::FfmpegH264Frames(dir.Path(), 2, 10, 15, "352x288");
  ASSERT_FALSE(h264.empty());
  vistrelon::LiveFragmenter fragmenter;
  for (std::size_t i = 0; i < h264.size(); ++i) {
    vistrelon::EncodedFrame f;
    f.codec = "H264";
    f.data = h264[i].bytes.data();
    f.size = h264[i].bytes.size();
    f.keyFrame = h264[i].key;
    // The timestamps are 100 ms apart. Every frame, key or not, must yield a fragment.
    f.timestampUs = static_cast<std::int64_t>(i) * 100000;
    vistrelon::LiveFragment fragment;
    std::string error;
    ASSERT_EQ(fragmenter.Feed(f, 1'700'000'000'000'000 + f.timestampUs, fragment, error),
              vistrelon::LiveFragmenter::Result::Fragment)
        << error;
    channel.Add(fragment);
  }
  // The snapshot is the full 352 x 288, not scaled to a limit.
  ASSERT_EQ(LiveSnapshot::Make(channel, slots, 1s, jpeg, problem), LiveSnapshot::Result::Made)
      << problem;
  EXPECT_EQ(Decoded(jpeg), std::make_pair(352, 288));

  // All slots taken: it waits, then gives up.
  {
    const auto held = slots.Take(0ms);
    // With the one slot held, Make waits its 200 ms and then reports Busy.
    EXPECT_EQ(LiveSnapshot::Make(channel, slots, 200ms, jpeg, problem), LiveSnapshot::Result::Busy);
  }

  // H.265 from the frames kept since the key frame; MJPEG the camera's own newest picture.
  LiveChannel hevc;
  const auto frames = playtest::FfmpegH264Frames(dir.Path(), 1, 10, 10, "1280x720", true);
  // This channel gets frames only, no fragments.
  for (const auto& f : frames) hevc.AddFrame(Frame("HEVC", f.bytes, f.key));
  ASSERT_EQ(LiveSnapshot::Make(hevc, slots, 1s, jpeg, problem), LiveSnapshot::Result::Made)
      << problem;
  EXPECT_EQ(Decoded(jpeg), std::make_pair(1280, 720));
  LiveChannel mjpeg;
  // The shade makes the newest picture's bytes differ from the first one's. Byte equality proves
  // that the newest frame is returned as it is, at full size, not scaled or coded again.
  const std::string newest = MakeJpeg(1920, 1080, 7);
  mjpeg.AddFrame(JpegFrame(MakeJpeg(1920, 1080)));
  mjpeg.AddFrame(JpegFrame(newest));
  ASSERT_EQ(LiveSnapshot::Make(mjpeg, slots, 1s, jpeg, problem), LiveSnapshot::Result::Made);
  EXPECT_EQ(jpeg, newest);
}

}  // namespace
