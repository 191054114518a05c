// Capture files for the player's tests: the recorder's segments written by its SegmentWriter
// from H.264 frames that ffmpeg encodes (no B-frames, as cameras send them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/FfmpegHandles.h"
#include "engine/record/SegmentWriter.h"
#include "support/TestSupport.h"

namespace playtest {

struct H264Frame {
  std::vector<std::uint8_t> bytes;
  bool key = false;
  int width = 0;
  int height = 0;
};

// seconds of ffmpeg's moving test picture at rate frames per second, a key frame every gop
// frames, as Annex B access units; H.265 (libx265, its own log silenced) with hevc.
inline std::vector<H264Frame> FfmpegH264Frames(const std::string& folder, int seconds, int rate,
                                               int gop, const char* size = "160x120",
                                               bool hevc = false) {
  const std::string file = folder + (hevc ? "/frames.h265" : "/frames.h264");
  std::vector<std::string> argv = {
      "ffmpeg",
      "-nostdin",
      "-v",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      std::string("testsrc2=size=") + size + ":rate=" + std::to_string(rate),
      "-t",
      std::to_string(seconds),
      "-c:v",
      hevc ? "libx265" : "libx264",
      "-bf",
      "0",
      "-g",
      std::to_string(gop),
      "-keyint_min",
      std::to_string(gop),
      "-sc_threshold",
      "0",
      "-pix_fmt",
      "yuv420p"};
  if (hevc) argv.insert(argv.end(), {"-x265-params", "log-level=none"});
  argv.insert(argv.end(), {"-f", hevc ? "hevc" : "h264", file});
  std::string out;
  const int status = testsupport::RunCommand(argv, out);
  EXPECT_EQ(status, 0) << out;
  std::vector<H264Frame> frames;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, file.c_str(), av_find_input_format(hevc ? "hevc" : "h264"),
                          nullptr) < 0)
    return frames;
  vistrelon::InputFormatPtr format(raw);
  avformat_find_stream_info(raw, nullptr);
  const int width = raw->streams[0]->codecpar->width;
  const int height = raw->streams[0]->codecpar->height;
  vistrelon::PacketPtr packet(av_packet_alloc());
  while (av_read_frame(raw, packet.get()) >= 0) {
    frames.push_back({{packet->data, packet->data + packet->size},
                      (packet->flags & AV_PKT_FLAG_KEY) != 0,
                      width,
                      height});
    av_packet_unref(packet.get());
  }
  return frames;
}

// Writes frames [from, to) as one segment whose first frame was recorded at startUtcMs, frameMs
// apart. Returns the writer's account of it.
inline vistrelon::SegmentInfo WriteSegment(const std::string& path,
                                           const std::vector<H264Frame>& frames, std::size_t from,
                                           std::size_t to, std::int64_t startUtcMs,
                                           std::int64_t frameMs, bool close = true,
                                           const char* codec = "H264") {
  vistrelon::SegmentWriter writer;
  std::string error;
  for (std::size_t i = from; i < to; ++i) {
    vistrelon::EncodedFrame f;
    f.codec = codec;
    f.data = frames[i].bytes.data();
    f.size = frames[i].bytes.size();
    f.keyFrame = frames[i].key;
    f.width = frames[i].width;
    f.height = frames[i].height;
    f.timestampUs = static_cast<std::int64_t>(i - from) * frameMs * 1000;
    const std::int64_t wall = startUtcMs + static_cast<std::int64_t>(i - from) * frameMs;
    if (i == from) {
      EXPECT_TRUE(frames[i].key);
      EXPECT_TRUE(writer.Open(path, "Gate", f, wall, error)) << error;
    } else {
      EXPECT_TRUE(writer.Write(f, wall, error)) << error;
    }
  }
  vistrelon::SegmentInfo info = writer.Info();
  if (close) {
    EXPECT_TRUE(writer.Close(error)) << error;
  }
  return info;
}

}  // namespace playtest
