// The largest single allocation FFmpeg may make. libavformat takes memory for whatever a camera
// declares (an RTSP answer's Content-Length, a frame that never ends) before it reads it; capped,
// such an allocation fails at once and the connection ends instead of growing the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vistrelon {

// 64 MiB: more than one plane of the largest picture of the default pixel limit (5120 x 3840,
// 16 bits a sample: 39 MB) or a frame of the default frame limit (16 MiB) needs.
inline constexpr std::size_t kFfmpegAllocationFloor = std::size_t{64} << 20;

// The cap that pictures and frames within these limits fit under: twice the frame limit (a frame
// is gathered in a buffer that doubles), one plane of the largest picture at 16 bits a sample
// with room for alignment, and never below the floor.
std::size_t FfmpegAllocationCap(std::size_t maxFrameBytes, std::uint64_t maxPicturePixels);

// Sets FFmpeg's cap (av_max_alloc) for a connection with these limits. The cap is shared by every
// connection of the process, so it is only ever raised: a connection with larger limits never
// fails for the smaller ones of another. Returns the cap in force.
std::size_t CapFfmpegAllocations(std::size_t maxFrameBytes, std::uint64_t maxPicturePixels);

}  // namespace vistrelon
