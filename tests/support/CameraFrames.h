// Camera-like pictures made by the simulator's make-frames command, and the JPEGs in a file or a
// stream of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "buildpaths/BuildPaths.h"
#include "engine/codec/JpegCutter.h"
#include "support/TestSupport.h"

namespace testsupport {

// The complete JPEGs in the bytes, in order.
inline std::vector<std::string> JpegsIn(const std::string& bytes) {
  vistrelon::JpegCutter cutter(bytes.size() + 1);
  cutter.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::vector<std::string> jpegs;
  std::span<const std::uint8_t> jpeg;
  while (cutter.Next(jpeg)) jpegs.emplace_back(jpeg.begin(), jpeg.end());
  return jpegs;
}

// Writes count pictures of size ("WxH") one after another into file. False when the command
// failed; output holds what it printed.
inline bool MakeFrames(const std::string& file, const std::string& size, int count,
                       std::string& output) {
  return RunCommand({buildpaths::Camsim(), "make-frames", file, "--size", size, "--count",
                     std::to_string(count)},
                    output) == 0;
}

}  // namespace testsupport
