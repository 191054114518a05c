// Frames the fragmenter must refuse or pass over without reading past their end: cut, lying
// and missing parameter sets and NAL units, around a real key frame of libx264's.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/live/LiveClips.h"
#include "engine/live/LiveFragmenter.h"
#include "engine/live/NalUnits.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using namespace livetest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the bits of a sequence parameter set made by hand.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Ue(std::uint32_t value) {
    const std::uint64_t code = std::uint64_t{value} + 1;
    int length = 0;
    while ((code >> length) > 1) ++length;
    for (int i = 0; i < length; ++i) Bit(0);
    for (int i = length; i >= 0; --i) Bit(static_cast<int>((code >> i) & 1));
  }
  // The stop bit, and emulation prevention bytes where three would make a start code.
  Bytes Unit(std::uint8_t header) {
    Bit(1);
    while (bits_ % 8) Bit(0);
    Bytes unit{header};
    int zeros = 0;
    for (std::uint8_t b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        unit.push_back(3);
        zeros = 0;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      unit.push_back(b);
    }
    return unit;
  }

 private:
  void Bit(int bit) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
  Bytes bytes_;
  int bits_ = 0;
};

struct HandSps {
  std::uint32_t widthMbsMinus1 = 119;
  std::uint32_t heightUnitsMinus1 = 67;
  std::uint32_t cropBottom = 4;  // in 2-line units
  int pocLengthZeros = 0;        // > 0: a code of that many leading zeros instead
};

// A baseline SPS: 1920 x 1080 as cameras state it (1088 lines cropped by 8).
Bytes MakeSps(const HandSps& h) {
  BitWriter w;
  w.Bits(66, 8);
  w.Bits(0xC0, 8);
  w.Bits(40, 8);
  w.Ue(0);  // id
  w.Ue(0);  // log2 max frame number - 4
  w.Ue(0);  // picture order count type
  if (h.pocLengthZeros > 0)
    w.Bits(0, h.pocLengthZeros);
  else
    w.Ue(0);
  w.Ue(1);  // reference frames
  w.Bits(0, 1);
  w.Ue(h.widthMbsMinus1);
  w.Ue(h.heightUnitsMinus1);
  w.Bits(1, 1);  // frames only
  w.Bits(1, 1);  // direct 8x8
  w.Bits(1, 1);  // cropping
  w.Ue(0);
  w.Ue(0);
  w.Ue(0);
  w.Ue(h.cropBottom);
  w.Bits(0, 1);  // no VUI
  return w.Unit(0x67);
}

Bytes AnnexB(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

Bytes LengthPrefixed(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& u : units) {
    const std::size_t n = u.size();
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

// The units of libx264's first key frame and of the frame after it.
struct RealUnits {
  Bytes sps, pps, idr, nextFrame;
};

RealUnits UnitsOfAClip(const std::string& folder) {
  RealUnits r;
  const std::vector<ClipFrame> clip = EncodeClip(folder, "320x240", "high", "2.1", 2, 25);
  if (clip.size() != 2) return r;
  std::vector<NalUnit> units;
  std::string error;
  EXPECT_TRUE(SplitNalUnits(clip[0].bytes.data(), clip[0].bytes.size(), units, error)) << error;
  for (const NalUnit& u : units) {
    Bytes bytes(u.data, u.data + u.size);
    if (u.Type() == kH264Sps) r.sps = bytes;
    if (u.Type() == kH264Pps) r.pps = bytes;
    if (u.Type() == kH264Idr) r.idr = bytes;
  }
  r.nextFrame = clip[1].bytes;
  return r;
}

EncodedFrame Frame(const Bytes& bytes, bool key, const char* codec = "H264") {
  EncodedFrame f;
  f.codec = codec;
  f.data = bytes.data();
  f.size = bytes.size();
  f.keyFrame = key;
  return f;
}

#define REQUIRE_FFMPEG() \
  SKIP_WITHOUT_PEER(testsupport::HaveProgram("ffmpeg"), "ffmpeg is not installed")

}  // namespace

TEST(LiveFragmenterInput, MalformedFramesAreRefusedAndTheNextKeyFrameStreams) {
  REQUIRE_FFMPEG();
  testsupport::TempDir dir;
  const RealUnits real = UnitsOfAClip(dir.Path());
  ASSERT_FALSE(real.sps.empty());
  ASSERT_FALSE(real.pps.empty());
  ASSERT_FALSE(real.idr.empty());
  const Bytes goodKey = AnnexB({real.sps, real.pps, real.idr});
  const Bytes cutSps(real.sps.begin(), real.sps.begin() + 3);
  Bytes idrPrefix(real.idr.begin(), real.idr.begin() + 40);
  Bytes lengthBeyond = LengthPrefixed({real.sps, real.pps, idrPrefix});
  lengthBeyond[lengthBeyond.size() - 40 - 2] = 0x04;  // the IDR's length: 1064 of 40 bytes
  Bytes forbidden = real.idr;
  forbidden[0] |= 0x80;
  HandSps huge;
  huge.widthMbsMinus1 = 4000;
  HandSps cropAll;
  cropAll.cropBottom = 600;
  HandSps longCode;
  longCode.pocLengthZeros = 40;

  struct Case {
    const char* name;
    Bytes bytes;
    bool key;
    const char* codec;
    std::function<void(LiveFragmenter&)> before;
    LiveFragmenter::Result result;
    const char* error;  // a part of the error text
  } cases[] = {
      {"an empty frame", {}, true, "H264", nullptr, LiveFragmenter::Result::Refused, "empty"},
      {"a truncated SPS", AnnexB({cutSps, real.pps, real.idr}), true, "H264", nullptr,
       LiveFragmenter::Result::Refused, "sequence parameter set is malformed"},
      {"a NAL length beyond the buffer", lengthBeyond, true, "H264", nullptr,
       LiveFragmenter::Result::Refused, "reaches past the frame's end"},
      {"a length cut off", Bytes{0, 0, 5}, true, "H264", nullptr, LiveFragmenter::Result::Refused,
       "cut off"},
      {"no SPS before the first key frame", AnnexB({real.pps, real.idr}), true, "H264", nullptr,
       LiveFragmenter::Result::Refused, "no sequence parameter set"},
      {"no parameter sets at all", AnnexB({real.idr}), true, "H264", nullptr,
       LiveFragmenter::Result::Refused, "none were declared"},
      {"not a key frame first", real.nextFrame, false, "H264", nullptr,
       LiveFragmenter::Result::Waiting, "waiting for a key frame"},
      {"a forbidden bit", AnnexB({real.sps, real.pps, forbidden}), true, "H264", nullptr,
       LiveFragmenter::Result::Refused, "forbidden bit"},
      {"a picture too large", AnnexB({MakeSps(huge), real.pps, real.idr}), true, "H264", nullptr,
       LiveFragmenter::Result::Refused, "picture size is out of range"},
      {"cropping the whole picture", AnnexB({MakeSps(cropAll), real.pps, real.idr}), true, "H264",
       nullptr, LiveFragmenter::Result::Refused, "cropping"},
      {"an Exp-Golomb code of 40 bits", AnnexB({MakeSps(longCode), real.pps, real.idr}), true,
       "H264", nullptr, LiveFragmenter::Result::Refused, "longer than 32 bits"},
      {"H.265", goodKey, true, "HEVC", nullptr, LiveFragmenter::Result::Refused,
       "not streamed live"},
      {"declared parameter sets stand in for missing ones", AnnexB({real.idr}), true, "H264",
       [&](LiveFragmenter& f) {
         const Bytes sets = AnnexB({real.sps, real.pps});
         std::string error;
         EXPECT_TRUE(f.SetParameterSets(sets.data(), sets.size(), error)) << error;
       },
       LiveFragmenter::Result::Fragment, ""},
      {"parameter sets in a frame of their own", AnnexB({real.sps, real.pps}), true, "H264",
       nullptr, LiveFragmenter::Result::Waiting, "without a picture"},
  };
  for (const Case& c : cases) {
    LiveFragmenter fragmenter;
    if (c.before) c.before(fragmenter);
    LiveFragment fragment;
    std::string error;
    EXPECT_EQ(fragmenter.Feed(Frame(c.bytes, c.key, c.codec), 1000, fragment, error), c.result)
        << c.name << ": " << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(fragment.bytes != nullptr, c.result == LiveFragmenter::Result::Fragment) << c.name;
    // Whatever came, a good key frame streams after it, with an init segment.
    EXPECT_EQ(fragmenter.Feed(Frame(goodKey, true), 2000, fragment, error),
              LiveFragmenter::Result::Fragment)
        << c.name << ": " << error;
    ASSERT_NE(fragmenter.Init(), nullptr) << c.name;
    EXPECT_EQ(fragmenter.Init()->width, 320) << c.name;
  }

  // The hand-made SPS is read as a camera's 1080p.
  LiveFragmenter fragmenter;
  LiveFragment fragment;
  std::string error;
  ASSERT_EQ(fragmenter.Feed(Frame(AnnexB({MakeSps(HandSps{}), real.pps, real.idr}), true), 0,
                            fragment, error),
            LiveFragmenter::Result::Fragment)
      << error;
  EXPECT_EQ(fragment.init->width, 1920);
  EXPECT_EQ(fragment.init->height, 1080);
  EXPECT_EQ(fragment.init->mimeType, "video/mp4; codecs=\"avc1.42C028\"");
}

// Every cut of the SPS, and random damage anywhere in the key frame, is refused or streamed;
// nothing is read past the end (the sanitizer builds see any such read).
TEST(LiveFragmenterInput, CutAndDamagedKeyFramesNeverReadPastTheirEnd) {
  REQUIRE_FFMPEG();
  testsupport::TempDir dir;
  const RealUnits real = UnitsOfAClip(dir.Path());
  ASSERT_FALSE(real.sps.empty());
  // Cuts short of the fields read are refused, longer ones (into the VUI, not read) stream.
  std::size_t firstStreamed = 0;
  for (std::size_t n = 1; n < real.sps.size(); ++n) {
    // Each cut in a buffer of its own, so that a read past it is a read past the allocation.
    const Bytes frame =
        LengthPrefixed({Bytes(real.sps.begin(), real.sps.begin() + static_cast<std::ptrdiff_t>(n)),
                        real.pps, real.idr});
    LiveFragmenter fragmenter;
    LiveFragment fragment;
    std::string error;
    const LiveFragmenter::Result r = fragmenter.Feed(Frame(frame, true), 0, fragment, error);
    if (r == LiveFragmenter::Result::Fragment && firstStreamed == 0) firstStreamed = n;
    if (firstStreamed == 0)
      EXPECT_EQ(r, LiveFragmenter::Result::Refused) << "cut at " << n;
    else
      EXPECT_EQ(r, LiveFragmenter::Result::Fragment) << "cut at " << n << ": " << error;
  }
  EXPECT_GT(firstStreamed, 6u) << "the picture size is read";
  const Bytes goodKey = AnnexB({real.sps, real.pps, real.idr});
  std::mt19937 random(20240613);
  int streamed = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged(goodKey.begin(),
                  goodKey.begin() + static_cast<std::ptrdiff_t>(
                                        random() % std::min<std::size_t>(goodKey.size(), 120) + 1));
    for (int k = 0; k < 3; ++k)
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    LiveFragmenter fragmenter;
    LiveFragment fragment;
    std::string error;
    if (fragmenter.Feed(Frame(damaged, round % 2 == 0), 0, fragment, error) ==
        LiveFragmenter::Result::Fragment) {
      ++streamed;
      EXPECT_GT(fragment.bytes->size(), 0u);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // Damage outside the parameter sets' fields that matter still streams: the checks do not
  // refuse everything.
  EXPECT_GT(streamed, 0);
}
