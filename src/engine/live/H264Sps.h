// What the live stream needs from an H.264 sequence parameter set: the profile and level for
// the codec string and the sample entry, the chroma format and bit depths of the high
// profiles' configuration record, and the picture size after cropping.
#pragma once

#include <cstdint>
#include <string>

#include "engine/live/NalUnits.h"

namespace vistrelon {

struct H264Sps {
  int profileIdc = 0;
  int constraintFlags = 0;  // the byte between profile and level
  int levelIdc = 0;
  int id = 0;
  int chromaFormatIdc = 1;
  int bitDepthLumaMinus8 = 0;
  int bitDepthChromaMinus8 = 0;
  int width = 0;  // after cropping
  int height = 0;

  // Whether the configuration record carries chroma format and bit depths for this profile.
  bool HighProfileFamily() const;
};

// Reads a sequence parameter set NAL unit (header byte included). False with the reason when
// the unit is not one, is cut short, or states values no encoder may write.
bool ReadH264Sps(const NalUnit& unit, H264Sps& sps, std::string& error);

}  // namespace vistrelon
