// The boxes of a fragmented MP4 stream as a browser's Media Source takes them: the
// initialisation segment of one H.264 track (timescale 90 kHz, no samples) and a media
// fragment of one frame, led by its producer reference time (the wall-clock time the frame
// arrived here, so that the page can tell how far behind the camera it shows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/live/H264Sps.h"

namespace vistrelon {

constexpr std::uint32_t kLiveTimescale = 90000;

struct AvcParameterSets {
  std::vector<std::string> sps;  // NAL units, header byte included, no start code
  std::vector<std::string> pps;
  H264Sps first;  // the first SPS, read

  bool operator==(const AvcParameterSets& other) const {
    return sps == other.sps && pps == other.pps;
  }
};

// "avc1.PPCCLL": profile, constraint flags and level in hexadecimal.
std::string AvcCodecName(const H264Sps& sps);

// ftyp and moov. The parameter sets must fit the configuration record: at most 31 SPS and 255
// PPS of at most 65535 bytes each (the fragmenter checks).
std::string AvcInitSegment(const AvcParameterSets& sets);

struct FragmentSample {
  std::uint32_t sequence = 0;    // of the fragment, from 1
  std::uint64_t decodeTime = 0;  // in kLiveTimescale ticks
  std::uint32_t duration = 0;    // in kLiveTimescale ticks
  bool sync = false;             // a key frame
  std::uint64_t arrivalNtp = 0;  // 64-bit NTP time (seconds since 1900, 32-bit fraction)
  const std::vector<std::string_view>* units = nullptr;  // the NAL units of the sample
};

// prft, moof and mdat of one sample, its NAL units behind four-byte lengths.
std::string MediaFragment(const FragmentSample& sample);

// Microseconds since 1970 as a 64-bit NTP time; times before 1970 as 1970.
std::uint64_t NtpFromUnixMicroseconds(std::int64_t us);

}  // namespace vistrelon
