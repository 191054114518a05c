/*
 * Parses an H.264 sequence parameter set field by field with RbspBitReader, up to the flag before
 * its VUI, keeping the profile, constraint byte, level, identifier, chroma format, bit depths and
 * cropped picture size, and skipping the rest. Each out-of-range value or read past the end goes
 * through Fail, which writes a reason into error and returns false, so a caller needs only the
 * return value. HighFamily decides whether the chroma and bit-depth fields are present, both for
 * parsing here and, through H264Sps::HighProfileFamily, for the configuration record.
 */
#include "engine/live/H264Sps.h"

#include "engine/live/RbspBitReader.h"

namespace vistrelon {

namespace {

// The largest picture taken: 16384 pixels a side (1024 macroblocks).
constexpr std::uint32_t kMaxMacroblocksPerSide = 1024;

bool HighFamily(int profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

// Always returns false, so that every failure can be written as return Fail(...).
bool Fail(std::string& error, const std::string& what) {
  error = "the sequence parameter set is malformed: " + what;
  return false;
}

// A failed reader's reason, else what.
bool Fail(std::string& error, const RbspBitReader& bits, const std::string& what) {
  // The reader's own reason takes precedence, so the message names the real cause rather than a
  // value read from a broken code.
  return Fail(error, bits.CodeTooLong() ? "an Exp-Golomb code is longer than 32 bits" : what);
}

// A scaling list is skipped; its deltas are in -128..127.
bool SkipScalingList(RbspBitReader& bits, int count) {
  // Both start at 8; once next becomes 0 no more deltas are read and the remaining entries repeat
  // last. For example, with last 8 and delta -8, next is (8 - 8 + 256) % 256 = 0. Adding 256 keeps
  // the sum positive before the modulo.
  int last = 8;
  int next = 8;
  for (int j = 0; j < count; ++j) {
    if (next != 0) {
      const std::int32_t delta = bits.Se();
      if (bits.Failed() || delta < -128 || delta > 127) return false;
      next = (last + delta + 256) % 256;
    }
    if (next != 0) last = next;
  }
  return true;
}

}  // namespace

bool H264Sps::HighProfileFamily() const {
  return HighFamily(profileIdc);
}

bool ReadH264Sps(const NalUnit& unit, H264Sps& sps, std::string& error) {
  error.clear();
  // Clears any earlier read; on failure the fields read so far stay set.
  sps = H264Sps{};
  if (!unit.data || unit.size < 1 || unit.Type() != kH264Sps)
    return Fail(error, "not a sequence parameter set");
  // The header and the three fixed bytes must all be there before the first Exp-Golomb code.
  if (unit.size < 4) return Fail(error, "cut short before its level");
  // Skips the NAL header byte.
  RbspBitReader bits(unit.data + 1, unit.size - 1);
  sps.profileIdc = static_cast<int>(bits.Bits(8));
  sps.constraintFlags = static_cast<int>(bits.Bits(8));
  sps.levelIdc = static_cast<int>(bits.Bits(8));
  const std::uint32_t id = bits.Ue();
  if (bits.Failed() || id > 31) return Fail(error, bits, "its identifier is out of range");
  sps.id = static_cast<int>(id);

  // Stays 1 when the profile carries no chroma format, matching the struct's default
  // chromaFormatIdc.
  int chromaArrayType = 1;
  if (sps.HighProfileFamily()) {
    const std::uint32_t chroma = bits.Ue();
    if (bits.Failed() || chroma > 3) return Fail(error, bits, "its chroma format is out of range");
    sps.chromaFormatIdc = static_cast<int>(chroma);
    chromaArrayType = sps.chromaFormatIdc;
    // The separate-plane flag exists only when chroma is 3; with it set, chroma array type 0
    // changes the cropping units below.
    if (chroma == 3 && bits.Flag()) chromaArrayType = 0;  // colour planes coded apart
    const std::uint32_t luma = bits.Ue();
    const std::uint32_t chromaDepth = bits.Ue();
    if (bits.Failed() || luma > 6 || chromaDepth > 6)
      return Fail(error, bits, "its bit depth is out of range");
    sps.bitDepthLumaMinus8 = static_cast<int>(luma);
    sps.bitDepthChromaMinus8 = static_cast<int>(chromaDepth);
    bits.Flag();  // lossless transform bypass
    if (bits.Flag()) {
      // Twelve lists with chroma 3, otherwise eight; the first six have 16 entries and the rest
      // have 64.
      const int lists = chroma == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i)
        if (bits.Flag() && !SkipScalingList(bits, i < 6 ? 16 : 64))
          return Fail(error, "its scaling lists are cut short or out of range");
    }
  }

  if (bits.Ue() > 12) return Fail(error, "its frame number length is out of range");
  const std::uint32_t pocType = bits.Ue();
  if (bits.Failed() || pocType > 2)
    return Fail(error, bits, "its picture order count type is out of range");
  if (pocType == 0) {
    if (bits.Ue() > 12) return Fail(error, "its picture order count length is out of range");
  } else if (pocType == 1) {
    bits.Flag();
    bits.Se();
    bits.Se();
    const std::uint32_t cycle = bits.Ue();
    if (bits.Failed() || cycle > 255)
      return Fail(error, bits, "its picture order cycle is out of range");
    for (std::uint32_t i = 0; i < cycle && !bits.Failed(); ++i) bits.Se();
  }
  if (bits.Ue() > 16) return Fail(error, "its reference frame count is out of range");
  bits.Flag();  // gaps in frame numbers
  // Both are coded minus one. The height is in map units, not macroblocks.
  const std::uint32_t widthMbs = bits.Ue() + 1;
  const std::uint32_t heightUnits = bits.Ue() + 1;
  const bool frameMbsOnly = bits.Flag();
  if (!frameMbsOnly) bits.Flag();  // adaptive frame/field
  bits.Flag();                     // direct 8x8 inference
  if (bits.Failed()) return Fail(error, bits, "cut short before its picture size");
  // Without frameMbsOnly a map unit is a pair of macroblock rows. For example, 34 units become 68
  // macroblocks, which is 1088 lines.
  const std::uint32_t heightMbs = heightUnits * (frameMbsOnly ? 1 : 2);
  // All three values are capped, so width and height stay at most 16384 and the int casts below
  // cannot overflow.
  if (widthMbs > kMaxMacroblocksPerSide || heightUnits > kMaxMacroblocksPerSide ||
      heightMbs > kMaxMacroblocksPerSide)
    return Fail(error, "its picture size is out of range");

  std::int64_t width = std::int64_t{widthMbs} * 16;
  std::int64_t height = std::int64_t{heightMbs} * 16;
  if (bits.Flag()) {
    const std::int64_t left = bits.Ue(), right = bits.Ue(), top = bits.Ue(), bottom = bits.Ue();
    if (bits.Failed()) return Fail(error, bits, "cut short in its cropping");
    // The cropping is counted in chroma samples, and in field pairs for interlaced pictures.
    const int subWidth = chromaArrayType == 1 || chromaArrayType == 2 ? 2 : 1;
    const int subHeight = chromaArrayType == 1 ? 2 : 1;
    const std::int64_t unitX = chromaArrayType == 0 ? 1 : subWidth;
    const std::int64_t unitY = (chromaArrayType == 0 ? 1 : subHeight) * (frameMbsOnly ? 1 : 2);
    width -= unitX * (left + right);
    height -= unitY * (top + bottom);
    if (width <= 0 || height <= 0) return Fail(error, "its cropping takes the whole picture");
  }
  // Read only to confirm that the unit reaches this far.
  bits.Flag();  // VUI follows; nothing of it is needed
  if (bits.Failed()) return Fail(error, bits, "cut short after its picture size");
  sps.width = static_cast<int>(width);
  sps.height = static_cast<int>(height);
  return true;
}

}  // namespace vistrelon
