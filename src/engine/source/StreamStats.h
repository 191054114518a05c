// Counters of one camera connection's reader, readable from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vistrelon {

struct StreamStats {
  std::atomic<std::uint64_t> bytesReceived{0};
  std::atomic<std::uint64_t> framesReceived{0};  // complete frames the source handed over
  std::atomic<std::uint64_t> framesDecoded{0};
  std::atomic<std::uint64_t> requestsSent{0};
  // The times the reader waited before asking again, after an answer without a picture.
  std::atomic<std::uint64_t> pauses{0};
  std::atomic<int> lastStatusCode{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
};

}  // namespace vistrelon
