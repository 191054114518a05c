/*
 * Checks how stream limits are parsed from text and how they size FFmpeg's allocation cap. Each
 * parser returns its value only inside a fixed range and otherwise returns a fallback. The cap is
 * computed from both limits, and the process-wide setter keeps the largest cap it was asked for.
 */
#include "engine/source/StreamSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/codec/FfmpegMemory.h"
#include "engine/codec/JpegCodec.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

TEST(StreamSettings, MaxFrameBytesAcceptsSaneNumbersOnly) {
  // 16 MiB is returned for empty, non-numeric, negative or out-of-range text. The rows put the
  // accepted range at 65536 up to 1 << 30, with surrounding spaces allowed.
  const std::size_t fallback = 16u << 20;
  struct Case {
    const char* text;
    std::size_t expected;
  } cases[] = {
      {"", fallback},           {"abc", fallback},        {"-1", fallback},
      {"65535", fallback},      {"65536", 65536},         {" 131072 ", 131072},
      {"1073741824", 1u << 30}, {"1073741825", fallback}, {"99999999999999999999", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(MaxFrameBytesFromText(c.text), c.expected) << c.text;
}

TEST(StreamSettings, MaxPicturePixelsAcceptsSaneNumbersOnly) {
  // 19660800 pixels. Accepted values run from 1 to 65500 squared (4290250000); zero, fractions and
  // overflowing text fall back.
  const std::uint64_t fallback = 5120ull * 3840ull;
  EXPECT_EQ(StreamLimits{}.maxPicturePixels, fallback);
  EXPECT_EQ(StreamLimits{}.maxPicturePixels, kDefaultMaxPicturePixels) << "the decoder agrees";
  struct Case {
    const char* text;
    std::uint64_t expected;
  } cases[] = {
      {"", fallback},
      {"many", fallback},
      {"0", fallback},
      {"-1", fallback},
      {"1", 1},
      {" 307200 ", 307200},
      {"4290250000", 65500ull * 65500ull},
      {"4290250001", fallback},
      {"12.5", fallback},
      {"99999999999999999999", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(MaxPicturePixelsFromText(c.text), c.expected) << c.text;
}

// FFmpeg's cap on a single allocation leaves room for every frame and picture within the
// limits, and nothing near what a hostile camera declares.
TEST(StreamSettings, FfmpegAllocationCapFollowsTheLimits) {
  // Each row fits the largest of 64 MiB, twice the frame bytes, and twice the pixels plus 1 MiB,
  // clamped at 2147483647. For example, 100 MiB frames give 200 MiB.
  struct Case {
    std::size_t frameBytes;
    std::uint64_t pixels;
    std::size_t cap;
  } cases[] = {
      {16u << 20, 5120ull * 3840ull, 64u << 20},
      {64u << 10, 1, 64u << 20},
      {100u << 20, 1, 200u << 20},
      {16u << 20, 8192ull * 8192ull, 2 * 8192ull * 8192ull + (1u << 20)},
      {1u << 30, 1, 2147483647u},
      {16u << 20, 65500ull * 65500ull, 2147483647u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FfmpegAllocationCap(c.frameBytes, c.pixels), c.cap)
        << c.frameBytes << " " << c.pixels;
  // Shared by the process: only ever raised.
  const std::size_t large = CapFfmpegAllocations(100u << 20, 1);
  // At least, because an earlier call in the same process may have raised the cap further. The
  // later 64 KiB request, worth 64 MiB on its own, returns that same value.
  EXPECT_GE(large, 200u << 20);
  EXPECT_EQ(CapFfmpegAllocations(64u << 10, 1), large);
}

}  // namespace
}  // namespace vistrelon
