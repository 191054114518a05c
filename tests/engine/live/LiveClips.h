// What the live stream's tests share: H.264 clips made by ffmpeg (libx264) and cut into the
// frames a camera would send, a reader of the boxes the fragmenter writes, and ffprobe's view
// of a file of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/EncodedFrame.h"

namespace livetest {

// One access unit in Annex B, as the RTSP source hands frames over.
struct ClipFrame {
  std::vector<std::uint8_t> bytes;
  bool key = false;  // holds an IDR picture
};

// Encodes testsrc2 with libx264 (no B-frames, an access unit delimiter before every frame) and
// cuts the stream into frames. size "WxH", profile "baseline"/"high", level "3.1".
std::vector<ClipFrame> EncodeClip(const std::string& folder, const std::string& size,
                                  const std::string& profile, const std::string& level, int frames,
                                  int keyInterval);

vistrelon::EncodedFrame H264Frame(const ClipFrame& frame, std::int64_t timestampUs);

// The boxes of one media fragment as read back from a file.
struct ReadFragment {
  std::uint64_t prftNtp = 0;
  std::uint64_t prftMediaTime = 0;
  std::uint32_t sequence = 0;
  std::uint64_t tfdt = 0;
  std::uint32_t duration = 0;
  std::uint32_t sampleFlags = 0;
};

// The top-level boxes' types, and every prft and the moof after it. Fails the test (ADD_FAILURE)
// on a box that does not fit.
std::vector<ReadFragment> ReadFragments(const std::string& bytes, std::vector<std::string>* types);

// A 64-bit NTP time as microseconds since 1970.
std::int64_t UnixMicrosecondsFromNtp(std::uint64_t ntp);

struct ProbedPacket {
  std::int64_t dts = 0;
  std::int64_t duration = 0;
  bool key = false;
};

struct Probe {
  std::string codec;
  std::string profile;
  int width = 0;
  int height = 0;
  std::string timeBase;
  long decodedFrames = -1;  // frames ffprobe decoded
  std::vector<ProbedPacket> packets;
  std::string errors;  // what ffprobe said at -v error
};

Probe ProbeFile(const std::string& path);

void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace livetest
