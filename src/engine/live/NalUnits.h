// The NAL units of one H.264 access unit, in either form a frame may come in: Annex B (behind
// 00 00 01 start codes, as the RTSP source hands frames over) or four-byte big-endian lengths
// (as MP4 files keep them). Every length is checked against the frame's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrelon {

struct NalUnit {
  const std::uint8_t* data = nullptr;  // the NAL header's byte first
  std::size_t size = 0;

  int Type() const { return data[0] & 0x1F; }
};

// H.264 NAL unit types the fragmenter looks at.
enum H264NalType : int {
  kH264Idr = 5,
  kH264Sps = 7,
  kH264Pps = 8,
  kH264Aud = 9,
};

// Fills units with views into data (valid while data is). False with the reason when the bytes
// are not a frame of NAL units: nothing at all, a length past the end, a unit with its
// forbidden bit set.
bool SplitNalUnits(const std::uint8_t* data, std::size_t size, std::vector<NalUnit>& units,
                   std::string& error);

}  // namespace vistrelon
