// H.264 and H.265 access units in Annex B form (NAL units behind 00 00 01 start codes), as
// libavformat hands them over from an RTSP camera: which units a frame holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrelon {

struct AnnexBSummary {
  bool randomAccess = false;   // an IDR picture (H.264) or an IRAP picture (H.265)
  bool parameterSets = false;  // every parameter set a decoder needs: SPS and PPS (and VPS)
};

// True when the data starts with a start code.
bool IsAnnexB(const std::uint8_t* data, std::size_t size);

// hevc selects the H.265 NAL header, else H.264.
AnnexBSummary ScanAnnexB(const std::uint8_t* data, std::size_t size, bool hevc);

// The parameter-set units of the data, each behind a four-byte start code; empty when the
// data does not hold all of them.
std::vector<std::uint8_t> ParameterSetUnits(const std::uint8_t* data, std::size_t size, bool hevc);

}  // namespace vistrelon
