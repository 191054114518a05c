// Counters of one camera connection's reader, readable from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vistrelon {

struct StreamStats {
  std::atomic<std::uint64_t> bytesReceived{0};
  std::atomic<std::uint64_t> framesReceived{0};  // complete frames the source handed over
  std::atomic<std::uint64_t> framesDecoded{0};
  // Frames whose small grey picture was made for motion detection.
  std::atomic<std::uint64_t> greyPictures{0};
  std::atomic<std::uint64_t> requestsSent{0};
  // The times the reader waited before asking again, after an answer without a picture.
  std::atomic<std::uint64_t> pauses{0};
  std::atomic<int> lastStatusCode{0};
  std::atomic<int> width{0};  // of the last decoded picture, after any scaling
  std::atomic<int> height{0};
  // The stream's own picture size, as its last frame states it (0 when it states none).
  std::atomic<int> sourceWidth{0};
  std::atomic<int> sourceHeight{0};
};

}  // namespace vistrelon
