// What the live stream of one camera is made of: initialisation segments and media fragments
// of fragmented MP4, held by shared pointers so that every viewer sends the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vistrelon {

// ftyp + moov of the camera's stream as it is now; a new one comes when its parameter sets change.
struct LiveInit {
  std::shared_ptr<const std::string> bytes;
  std::string mimeType;  // for MediaSource: video/mp4; codecs="avc1.64001F"
  int width = 0;
  int height = 0;
};

// prft + moof + mdat of one frame.
struct LiveFragment {
  std::shared_ptr<const LiveInit> init;  // the initialisation segment it follows
  std::shared_ptr<const std::string> bytes;
  bool keyFrame = false;
  std::uint32_t sequence = 0;    // the moof's, from 1, across initialisation segments
  std::uint64_t decodeTime = 0;  // 90 kHz ticks, growing across initialisation segments
  std::uint32_t duration = 0;    // 90 kHz ticks
  std::int64_t arrivalUs = 0;    // wall-clock time it arrived, microseconds since 1970 UTC
};

}  // namespace vistrelon
