// What the live stream of one camera is made of: initialisation segments and media fragments
// of fragmented MP4 for H.264, the camera's own frames and JPEG pictures made of them for the
// codecs a browser cannot play that way; all held by shared pointers so that every viewer sends
// the same bytes.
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

// A frame as the camera sent it, kept for the pictures made of a stream not remuxed (H.265,
// MJPEG) and for snapshots.
struct LiveFrame {
  std::string codec;  // "HEVC", "MJPG"
  std::shared_ptr<const std::string> bytes;
  bool keyFrame = false;
  int width = 0;  // 0 when unknown
  int height = 0;
};

// A JPEG picture for the page, made of such frames.
struct LivePicture {
  std::shared_ptr<const std::string> jpeg;
  int width = 0;
  int height = 0;
  std::uint64_t number = 0;  // from 1; 0: none yet
};

}  // namespace vistrelon
