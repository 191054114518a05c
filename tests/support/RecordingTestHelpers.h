// Pictures and ffprobe/ffmpeg checks shared by the recording tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Image.h"
#include "support/TestSupport.h"

namespace recordingtest {

// A picture whose every pixel depends on its position and the frame number, so that a frame
// stored upside down, shifted or mixed up with another shows as a difference.
inline vistrelon::Image Picture(int width, int height, int frame) {
  vistrelon::Image image;
  image.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x + 0] = static_cast<std::uint8_t>(x * 3 + frame * 7);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 5 + frame);
      row[3 * x + 2] = static_cast<std::uint8_t>((x / 8 + y / 8) * 40 + frame * 3);
    }
  }
  return image;
}

// The first video stream as ffprobe reports it, counting the frames by reading them:
// codec_name, width, height, r_frame_rate, nb_frames (from the header), nb_read_frames,
// codec_tag_string and title.
inline std::map<std::string, std::string> Probe(const std::string& file) {
  std::string out;
  const int status = testsupport::RunCommand(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames,nb_read_frames:"
       "stream_tags=title",
       "-of", "default=noprint_wrappers=1", file},
      out);
  std::map<std::string, std::string> result;
  if (status != 0) {
    result["error"] = out.empty() ? "ffprobe failed" : out;
    return result;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    if (key.rfind("TAG:", 0) == 0) key = key.substr(4);
    result[key] = line.substr(eq + 1);
  }
  return result;
}

// Flags of every packet in file order as ffprobe reads them from the index: "K" or "_".
inline std::string PacketFlags(const std::string& file) {
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "packet=flags", "-of", "csv=p=0", file},
                          out);
  std::string flags;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) flags += line[0] == 'K' ? 'K' : '_';
  return flags;
}

// What ffmpeg complains about while decoding every frame; empty for a clean file.
inline std::string DecodeErrors(const std::string& file) {
  std::string out;
  const int status = testsupport::RunCommand(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, out);
  if (status != 0 && out.empty()) return "ffmpeg exit status " + std::to_string(status);
  return out;
}

using testsupport::ReadFile;

}  // namespace recordingtest
