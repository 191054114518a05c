// Finding a moment: the timeline of a day of 16 cameras (1,536 segments of 15 minutes in the
// recordings index: reading them and building the bars and gaps), and a click's picture (open a
// 1280x720 segment with key frames every 2 s and decode the frame of a moment, the worst case
// being just before a key frame: 49 frames decoded).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/engine/AdsDatabase.h"
#include "data/engine/DataLayer.h"
#include "data/footage/RecordingIndex.h"
#include "engine/base/FfmpegHandles.h"
#include "engine/play/CaptureReader.h"
#include "engine/record/SegmentWriter.h"
#include "shared/TimelineModel.h"

namespace {

using namespace vistrelon;

constexpr std::int64_t kDay = 1765000000000;
constexpr std::int64_t kSegmentMs = 15 * 60 * 1000;
constexpr int kCameras = 16;

std::string Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/vistrelon-playbench-XXXXXX";
    return std::string(mkdtemp(pattern)) + "/";
  }();
  return folder;
}

// A day of every camera in the index, with an hour's outage at noon.
void SeedIndex() {
  std::string error;
  if (!ADSInitializeWithTables(Folder() + "Data/", error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  for (int c = 0; c < kCameras; ++c)
    for (std::int64_t start = kDay; start < kDay + 24 * 3600000; start += kSegmentMs) {
      if (start >= kDay + 12 * 3600000 && start < kDay + 13 * 3600000) continue;
      RecordingRow row;
      row.ViewGUID = "CAMERA" + std::to_string(c);
      row.FilePath = Folder() + row.ViewGUID + "/" + std::to_string(start) + ".mkv";
      row.StartMs = start;
      row.EndMs = start + kSegmentMs - 40;
      row.Open = false;
      row.Clean = true;
      std::int64_t key = 0;
      InsertRecording(row, key, error);
    }
}

void BM_TimelineOfADay16Cameras(benchmark::State& state) {
  static const bool seeded = (SeedIndex(), true);
  (void)seeded;
  std::map<std::string, std::string> names;
  for (int c = 0; c < kCameras; ++c)
    names["CAMERA" + std::to_string(c)] = "Camera " + std::to_string(c);
  std::size_t rows = 0;
  for (auto _ : state) {
    std::vector<RecordingRow> segments;
    std::string error;
    SelectRecordings("", kDay, kDay + 24 * 3600000, segments, error);
    const auto timeline = BuildTimeline(segments, names, {}, kDay, kDay + 24 * 3600000);
    rows = segments.size();
    benchmark::DoNotOptimize(timeline);
  }
  state.counters["segments"] = static_cast<double>(rows);
}
BENCHMARK(BM_TimelineOfADay16Cameras)->Unit(benchmark::kMillisecond);

// 30 s of ffmpeg's test picture at 1280x720, 25 frames a second, a key frame every 2 s, written
// by the recorder's segment writer.
std::string Segment() {
  static const std::string path = [] {
    const std::string raw = Folder() + "frames.h264";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -t 30 -c:v "
        "libx264 -preset veryfast -bf 0 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p "
        "-f h264 " +
        raw;
    if (std::system(command.c_str()) != 0) std::exit(1);
    AVFormatContext* in = nullptr;
    avformat_open_input(&in, raw.c_str(), av_find_input_format("h264"), nullptr);
    InputFormatPtr format(in);
    avformat_find_stream_info(in, nullptr);
    PacketPtr packet(av_packet_alloc());
    SegmentWriter writer;
    const std::string out = Folder() + "segment.mkv";
    std::string error;
    for (int i = 0; av_read_frame(in, packet.get()) >= 0; ++i) {
      EncodedFrame f;
      f.codec = "H264";
      f.data = packet->data;
      f.size = static_cast<std::size_t>(packet->size);
      f.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      f.width = 1280;
      f.height = 720;
      f.timestampUs = i * 40000;
      if (i == 0)
        writer.Open(out, "bench", f, kDay + i * 40, error);
      else
        writer.Write(f, kDay + i * 40, error);
      av_packet_unref(packet.get());
    }
    writer.Close(error);
    return out;
  }();
  return path;
}

// Argument: the moment's offset in ms.
void BM_ClickToPicture(benchmark::State& state) {
  const std::string path = Segment();
  for (auto _ : state) {
    CaptureReader reader;
    std::string error;
    PlayFrame frame;
    if (!reader.Open(path, error) || !reader.Seek(state.range(0), frame)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(frame.picture.pixels.data());
  }
}
BENCHMARK(BM_ClickToPicture)->Arg(14000)->Arg(15960)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
