/*
 * Scans an H.264 or H.265 Annex B byte stream. ForEachUnit splits it at 00 00 01 start codes, and
 * KindOf reads each unit's first header byte to sort it into random-access, VPS, SPS, PPS or other
 * units. ScanAnnexB reports whether a random-access unit occurs and whether a complete parameter
 * set is present, where a VPS is needed only for HEVC. ParameterSetUnits uses that answer to copy
 * just the parameter-set units into a new buffer, each behind a four-byte start code.
 */
#include "engine/codec/AnnexB.h"

namespace vistrelon {

namespace {

// Calls unit(begin, end) for every NAL unit, start code excluded.
template <typename F>
void ForEachUnit(const std::uint8_t* data, std::size_t size, F unit) {
  std::size_t i = 0;
  // start stays SIZE_MAX until the first start code, so bytes before it are never reported as a
  // unit.
  std::size_t start = SIZE_MAX;
  while (i + 3 <= size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != SIZE_MAX) {
        std::size_t end = i;
        // The zero before 00 00 01 belongs to a four-byte start code.
        while (end > start && data[end - 1] == 0) --end;
        unit(data + start, data + end);
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last unit runs to the end of the buffer and is not trimmed of zeros. A start code right at
  // the end yields no empty unit.
  if (start != SIZE_MAX && start < size) unit(data + start, data + size);
}

enum Kind { kOther, kRandomAccess, kVps, kSps, kPps };

Kind KindOf(const std::uint8_t* unit, const std::uint8_t* end, bool hevc) {
  if (unit >= end) return kOther;
  if (hevc) {
    // In H.265 the type is the six bits after the first header bit: a first byte of 0x40 gives
    // (0x40 >> 1) & 0x3F = 32, a VPS.
    const int type = (unit[0] >> 1) & 0x3F;
    if (type >= 16 && type <= 21) return kRandomAccess;
    if (type == 32) return kVps;
    if (type == 33) return kSps;
    if (type == 34) return kPps;
    return kOther;
  }
  // In H.264 the type is the low five bits: 0x67 & 0x1F = 7, an SPS.
  const int type = unit[0] & 0x1F;
  if (type == 5) return kRandomAccess;
  if (type == 7) return kSps;
  if (type == 8) return kPps;
  return kOther;
}

}  // namespace

bool IsAnnexB(const std::uint8_t* data, std::size_t size) {
  // Only a start code at offset 0 counts, in either its three-byte or its four-byte form.
  if (size >= 3 && data[0] == 0 && data[1] == 0 && data[2] == 1) return true;
  return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
}

AnnexBSummary ScanAnnexB(const std::uint8_t* data, std::size_t size, bool hevc) {
  AnnexBSummary summary;
  bool vps = false, sps = false, pps = false;
  ForEachUnit(data, size, [&](const std::uint8_t* unit, const std::uint8_t* end) {
    switch (KindOf(unit, end, hevc)) {
      case kRandomAccess:
        summary.randomAccess = true;
        break;
      case kVps:
        vps = true;
        break;
      case kSps:
        sps = true;
        break;
      case kPps:
        pps = true;
        break;
      case kOther:
        break;
    }
  });
  // H.264 needs an SPS and a PPS; H.265 needs a VPS as well. randomAccess is set independently of
  // these.
  summary.parameterSets = sps && pps && (vps || !hevc);
  return summary;
}

std::vector<std::uint8_t> ParameterSetUnits(const std::uint8_t* data, std::size_t size, bool hevc) {
  std::vector<std::uint8_t> units;
  // Without a full set nothing is copied, so a stream with an SPS but no PPS gives an empty
  // vector.
  if (!ScanAnnexB(data, size, hevc).parameterSets) return units;
  ForEachUnit(data, size, [&](const std::uint8_t* unit, const std::uint8_t* end) {
    const Kind kind = KindOf(unit, end, hevc);
    if (kind != kVps && kind != kSps && kind != kPps) return;
    static const std::uint8_t startCode[4] = {0, 0, 0, 1};
    units.insert(units.end(), startCode, startCode + 4);
    units.insert(units.end(), unit, end);
  });
  return units;
}

}  // namespace vistrelon
