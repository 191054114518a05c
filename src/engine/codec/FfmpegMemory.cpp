/*
 * Derives FFmpeg's allocation cap from a connection's limits and installs it with av_max_alloc
 * under one process-wide lock.
 */
#include "engine/codec/FfmpegMemory.h"

#include <algorithm>
#include <climits>
#include <mutex>

extern "C" {
#include <libavutil/mem.h>
}

namespace vistrelon {

namespace {
std::mutex capLock;
std::size_t capInForce = 0;
}  // namespace

std::size_t FfmpegAllocationCap(std::size_t maxFrameBytes, std::uint64_t maxPicturePixels) {
  // FFmpeg's own ceiling: no single allocation above INT_MAX.
  constexpr std::uint64_t kCeiling = INT_MAX;
  const std::uint64_t frames = 2 * static_cast<std::uint64_t>(maxFrameBytes);
  // With a 16 MiB frame limit and 5120 x 3840 pixels: frames 32 MiB, plane 40,370,176 bytes; both
  // are below the floor, so the cap is 64 MiB.
  const std::uint64_t plane = 2 * maxPicturePixels + (std::uint64_t{1} << 20);
  return static_cast<std::size_t>(
      std::min(kCeiling, std::max({std::uint64_t{kFfmpegAllocationFloor}, frames, plane})));
}

std::size_t CapFfmpegAllocations(std::size_t maxFrameBytes, std::uint64_t maxPicturePixels) {
  const std::size_t wanted = FfmpegAllocationCap(maxFrameBytes, maxPicturePixels);
  std::lock_guard<std::mutex> hold(capLock);
  // A smaller wanted cap leaves the larger one in force; capInForce starts at 0, so the first call
  // always installs.
  if (wanted > capInForce) {
    capInForce = wanted;
    av_max_alloc(capInForce);
  }
  return capInForce;
}

}  // namespace vistrelon
