// Opening a libavcodec decoder for a stream's parameters: the one set-up that the RTSP source,
// the player's reader and the clip export share. Each says a failure in its own words.
#pragma once

#include <cstdint>

#include "engine/base/FfmpegHandles.h"

namespace vistrelon {

struct VideoDecoderOptions {
  int threadCount = 1;
  int threadType = 0;               // FF_THREAD_*; 0 leaves libavcodec's choice
  std::int64_t maxPixels = 0;       // the decoder's own limit of a picture's pixels; 0: its default
  AVRational packetTimeBase{0, 1};  // {0, 1}: not stated
};

struct VideoDecoder {
  enum class Failure { None, NoDecoder, Parameters, Open };
  CodecContextPtr context;  // null on failure
  Failure failure = Failure::None;
  int error = 0;  // libavcodec's code for Parameters and Open
};

// Finds, sets up and opens the decoder; only a lack of memory throws (std::bad_alloc).
VideoDecoder OpenVideoDecoder(const AVCodecParameters& parameters,
                              const VideoDecoderOptions& options);

}  // namespace vistrelon
