// Playing capture files: recorder segments written by the SegmentWriter from ffmpeg's H.264,
// tile captures written by the AVI writer, damaged files and files that are no capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/avi/AviFile.h"
#include "engine/avi/AviFunctions.h"
#include "engine/play/AviStartTime.h"
#include "engine/play/CaptureReader.h"
#include "engine/play/ClipExport.h"
#include "engine/play/Playback.h"
#include "engine/play/SegmentSequence.h"
#include "engine/thread/EventLoop.h"
#include "services/WallClock.h"
#include "support/PlayTestFiles.h"
#include "support/RecordingTestHelpers.h"
#include "support/TestSupport.h"

using namespace vistrelon;

namespace {

constexpr std::int64_t kStart = 1765000000000;  // a fixed wall-clock time, ms
constexpr std::int64_t kFrameMs = 100;          // 10 frames per second

std::size_t Hash(const Image& picture) {
  return std::hash<std::string>{}(std::string(picture.pixels.begin(), picture.pixels.end()));
}

struct Seen {
  std::int64_t utcMs;
  std::size_t hash;
  bool key;
  std::int64_t gapMs;
};

// A recorded test day in small: three segments of 4 s back to back, then the camera away for
// 5 s, then a fourth segment of 4 s. Key frames every 2 s.
class PlaySequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ = playtest::FfmpegH264Frames(dir_.Path(), 16, 10, 20);
    ASSERT_EQ(frames_.size(), 160u);
    for (int i = 0; i < 4; ++i) {
      const std::int64_t start = kStart + i * 4000 + (i == 3 ? 5000 : 0);
      const std::string path = dir_.Path() + "/segment" + std::to_string(i) + ".mkv";
      const SegmentInfo info =
          playtest::WriteSegment(path, frames_, static_cast<std::size_t>(i) * 40,
                                 static_cast<std::size_t>(i + 1) * 40, start, kFrameMs);
      ASSERT_EQ(info.frames, 40);
      files_.push_back({path, info.startUtcMs, info.endUtcMs});
    }
  }

  // Every frame of the sequence from its start, as played.
  std::vector<Seen> PlayAll(SegmentSequence& sequence) {
    std::vector<Seen> seen;
    PlayFrame frame;
    while (sequence.Next(frame))
      seen.push_back({frame.utcMs, Hash(frame.picture), frame.keyFrame, sequence.SkippedGapMs()});
    return seen;
  }

  testsupport::TempDir dir_;
  std::vector<playtest::H264Frame> frames_;
  std::vector<SequenceFile> files_;
};

}  // namespace

// Playing crosses from segment to segment without losing a frame, each frame at the moment it
// was recorded; the outage is skipped once, at the first frame after it, and told.
TEST_F(PlaySequenceTest, PlaysAcrossSegmentsWithoutLosingAFrameAndSkipsTheGap) {
  SegmentSequence sequence({files_[3], files_[1], files_[0], files_[2]});  // any order
  const auto seen = PlayAll(sequence);
  ASSERT_EQ(seen.size(), 160u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    const std::int64_t expected =
        kStart + static_cast<std::int64_t>(i) * kFrameMs + (i >= 120 ? 5000 : 0);
    EXPECT_EQ(seen[i].utcMs, expected);
    EXPECT_EQ(seen[i].key, i % 20 == 0);
    if (i == 120)
      EXPECT_EQ(seen[i].gapMs, 5100);
    else
      EXPECT_EQ(seen[i].gapMs, 0);
  }
  EXPECT_TRUE(sequence.Problems().empty());
}

// A wall-clock moment shows the picture recorded then: the same picture as played from the
// start, found through the key frame before it. In the gap the picture after it is shown;
// before the first recording, the first picture.
TEST_F(PlaySequenceTest, SeekingToAMomentShowsTheFrameRecordedThen) {
  SegmentSequence played(files_);
  const auto seen = PlayAll(played);
  ASSERT_EQ(seen.size(), 160u);
  struct Case {
    std::int64_t at;
    std::size_t frame;
    std::int64_t gap;
  };
  const Case cases[] = {
      {kStart + 1550, 15, 0},           // between two frames, before the second key frame
      {kStart + 3900, 39, 0},           // the last frame of the first segment
      {kStart + 4000, 40, 0},           // the first of the second
      {kStart + 6700, 67, 0},           // after a key frame of the second
      {kStart + 11990, 119, 0},         // the end of the third
      {kStart + 14000, 120, 3000},      // in the gap
      {kStart + 17000 + 1234, 132, 0},  // in the fourth
      {kStart - 60000, 0, 0},           // before everything
  };
  SegmentSequence sequence(files_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at - kStart);
    PlayFrame frame;
    ASSERT_TRUE(sequence.Seek(c.at, frame));
    EXPECT_EQ(frame.utcMs, seen[c.frame].utcMs);
    EXPECT_EQ(Hash(frame.picture), seen[c.frame].hash);
    EXPECT_EQ(sequence.SkippedGapMs(), c.gap);
    // The next frame follows on.
    if (c.frame + 1 < seen.size() && c.frame != 119) {
      ASSERT_TRUE(sequence.Next(frame));
      EXPECT_EQ(frame.utcMs, seen[c.frame + 1].utcMs);
      EXPECT_EQ(Hash(frame.picture), seen[c.frame + 1].hash);
    }
  }
}

// One frame back, also from a segment's first frame into the segment before; back at the very
// first frame there is nothing before.
TEST_F(PlaySequenceTest, StepsBackFrameByFrameAcrossASegmentBoundary) {
  SegmentSequence played(files_);
  const auto seen = PlayAll(played);
  ASSERT_EQ(seen.size(), 160u);
  SegmentSequence sequence(files_);
  PlayFrame frame;
  ASSERT_TRUE(sequence.Seek(kStart + 4100, frame));
  for (std::size_t expected : {40u, 39u, 38u}) {
    ASSERT_TRUE(sequence.StepBack(frame));
    EXPECT_EQ(frame.utcMs, seen[expected].utcMs);
    EXPECT_EQ(Hash(frame.picture), seen[expected].hash);
  }
  ASSERT_TRUE(sequence.Seek(kStart, frame));
  EXPECT_EQ(frame.utcMs, kStart);
  EXPECT_FALSE(sequence.StepBack(frame));
}

// At high speed only key frames are read: every 2 s, across the segments.
TEST_F(PlaySequenceTest, KeyFramesOnlyGivesEveryKeyFrame) {
  SegmentSequence sequence(files_);
  sequence.SetKeyFramesOnly(true);
  const auto seen = PlayAll(sequence);
  ASSERT_EQ(seen.size(), 8u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].key);
    EXPECT_EQ(seen[i].utcMs, kStart + static_cast<std::int64_t>(i) * 2000 + (i >= 6 ? 5000 : 0));
  }
}

// The worker plays at 16x (key frames only) to the end and says so; a step back while paused
// gives the frame before. Pictures reach the owner thread only.
TEST_F(PlaySequenceTest, PlaybackRunsOnItsOwnThreadAndTellsTheOwner) {
  EventLoop loop;
  struct Listener : PlaybackListener {
    EventLoop& loop;
    std::vector<Seen> pictures;
    bool ended = false;
    bool offThread = false;
    explicit Listener(EventLoop& l) : loop(l) {}
    void PlaybackPicture(const PlayFrame& f, std::int64_t gap) override {
      offThread = offThread || !loop.IsCurrent();
      pictures.push_back({f.utcMs, Hash(f.picture), f.keyFrame, gap});
    }
    void PlaybackEnded(const std::vector<FileProblem>&) override { ended = true; }
  } listener(loop);
  Playback playback(loop, listener, files_);
  playback.Seek(kStart + 2000);
  ASSERT_TRUE(
      loop.RunUntil([&] { return listener.pictures.size() == 1; }, std::chrono::seconds(30)));
  playback.Play(16);
  ASSERT_TRUE(loop.RunUntil([&] { return listener.ended; }, std::chrono::seconds(60)));
  ASSERT_GE(listener.pictures.size(), 2u);
  for (const Seen& s : listener.pictures) EXPECT_TRUE(s.key) << s.utcMs - kStart;
  EXPECT_EQ(listener.pictures.back().utcMs, kStart + 6 * 2000 + 5000 + 2000);
  EXPECT_TRUE(playback.Playing());  // as asked: the end stops the pictures, not the wish
  const std::size_t before = listener.pictures.size();
  playback.Seek(kStart + 1000);
  playback.Step(-1);
  ASSERT_TRUE(loop.RunUntil([&] { return listener.pictures.size() == before + 2; },
                            std::chrono::seconds(30)));
  EXPECT_EQ(listener.pictures[before].utcMs, kStart + 1000);
  EXPECT_EQ(listener.pictures[before + 1].utcMs, kStart + 900);
  EXPECT_FALSE(listener.offThread);
}

// A segment cut short plays to the cut and says the file ends early; damage in the middle of
// the frames plays up to it; files that are no capture are refused with the reason.
TEST_F(PlaySequenceTest, CutAndDamagedSegmentsPlayUpToTheDamage) {
  const std::string cut = dir_.Path() + "/cut.mkv";
  std::filesystem::copy_file(files_[0].path, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  CaptureReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(cut, error)) << error;
  PlayFrame frame;
  int played = 0;
  while (reader.Next(frame)) ++played;
  EXPECT_GT(played, 0);
  EXPECT_LT(played, 40);
  EXPECT_NE(reader.Problem().kind, PlayProblem::Kind::kNone);
  EXPECT_NE(PlayProblemText(reader.Problem()), "");

  const std::string text = dir_.Path() + "/notes.avi";
  std::ofstream(text) << "these are not pictures";
  std::string out;
  const std::string mp4 = dir_.Path() + "/other.mp4";
  ASSERT_EQ(
      testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc2=size=64x48:rate=5", "-t", "1", "-c:v", "libx264", mp4},
                              out),
      0)
      << out;
  const std::string sound = dir_.Path() + "/sound.mkv";
  ASSERT_EQ(testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                     "sine=duration=1", "-c:a", "flac", sound},
                                    out),
            0)
      << out;
  const struct {
    std::string path;
    std::string says;
  } refused[] = {
      {text, "notes.avi: Invalid data found"},
      {mp4, "is no capture file"},
      {sound, "holds no video"},
      {dir_.Path() + "/missing.mkv", "No such file"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.path);
    EXPECT_FALSE(reader.Open(r.path, error));
    EXPECT_EQ(error.rfind("PlayOpen exception: ", 0), 0u) << error;
    EXPECT_NE(error.find(r.says), std::string::npos) << error;
    EXPECT_FALSE(reader.IsOpen());
  }
}

// Tile captures in every codec the tile writes play with their pictures, their start read
// back from the date chunk the writer adds (to the second), their times marked approximate.
TEST(PlayTileCaptureTest, TileCapturesPlayWithTheStartFromTheirDateChunk) {
  testsupport::TempDir dir;
  for (const std::string codec : {"MP42", "MJPG", "DIB "}) {
    SCOPED_TRACE(codec);
    const std::string file = dir.Path() + "/tile-" + (codec == "DIB " ? "raw" : codec) + ".avi";
    const std::int64_t before = WallClockMs() / 1000 * 1000;
    AVIFileRef f;
    AVIStreamRef s;
    bool compressed = false;
    std::string error;
    ASSERT_TRUE(AVI_FileCreateStream(file, recordingtest::Picture(64, 48, 0), f, s, compressed,
                                     error, "Gate", codec, 9000, 10, 1))
        << error;
    std::int32_t index = 0, bytes = 0;
    for (int i = 0; i < 25; ++i)
      ASSERT_TRUE(AVI_AddFrame(s, recordingtest::Picture(64, 48, i), index, bytes, error)) << error;
    ASSERT_TRUE(AVI_Release(f, s, error)) << error;
    const std::int64_t after = WallClockMs();

    CaptureReader reader;
    ASSERT_TRUE(reader.Open(file, error)) << error;
    EXPECT_EQ(reader.Info().codec, codec);
    EXPECT_TRUE(reader.Info().approximate);
    EXPECT_TRUE(reader.Info().startFromChunk);
    EXPECT_GE(reader.Info().startUtcMs, before);
    EXPECT_LE(reader.Info().startUtcMs, after);
    EXPECT_EQ(reader.Info().durationMs, 2500);
    PlayFrame frame;
    int n = 0;
    while (reader.Next(frame)) {
      EXPECT_EQ(frame.offsetMs, n * 100);
      // The picture the right way up and near the one written (exact when uncompressed).
      const Image expected = recordingtest::Picture(64, 48, n);
      long difference = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x)
          difference += std::abs(int(frame.picture.Row(y)[x]) - int(expected.Row(y)[x]));
      if (codec == "DIB ")
        EXPECT_EQ(difference, 0) << "frame " << n;
      else
        EXPECT_LT(difference / (64 * 48 * 3), 12) << "frame " << n;
      ++n;
    }
    EXPECT_EQ(n, 25);
    EXPECT_EQ(reader.Problem().kind, PlayProblem::Kind::kNone);

    // The file cut after its header was rewritten: played to the cut, then said.
    const std::string cut = file + ".cut.avi";
    std::filesystem::copy_file(file, cut);
    const std::string content = recordingtest::ReadFile(cut);
    const std::size_t frames = content.find("movi");
    ASSERT_NE(frames, std::string::npos);
    std::filesystem::resize_file(cut, frames + (content.size() - frames) / 2);
    ASSERT_TRUE(reader.Open(cut, error)) << error;
    n = 0;
    while (reader.Next(frame)) ++n;
    EXPECT_GT(n, 5);
    EXPECT_LT(n, 25);
    EXPECT_NE(reader.Problem().kind, PlayProblem::Kind::kNone);
  }
}

// The date chunk as the writer puts it and as other writers do; anything else is no date.
TEST(AviStartTimeTest, ReadsTheDateChunkAndNothingElse) {
  testsupport::TempDir dir;
  const std::int64_t start = 1765000000000 + 123;  // the chunk keeps whole seconds
  const std::string file = dir.Path() + "/dated.avi";
  {
    AviFile avi(file);
    AviStreamInfo info;
    info.handler = 0;
    info.rate = 10;
    info.width = 8;
    info.height = 8;
    avi.SetStream(info);
    avi.SetStartTime(start);
    AviVideoFormat format;
    format.width = 8;
    format.height = 8;
    avi.SetFormat(format);
    EXPECT_THROW(avi.SetStartTime(start), AviError);
    avi.Close();
  }
  std::int64_t read = 0;
  bool fromChunk = false;
  ASSERT_TRUE(AviFileStartTime(file, 0, read, fromChunk));
  EXPECT_TRUE(fromChunk);
  EXPECT_EQ(read, start / 1000 * 1000);
  // ffprobe reads the same chunk as the file's creation time.
  std::string out;
  testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries", "format_tags=creation_time",
                           "-of", "default=nw=1:nk=1", file},
                          out);
  EXPECT_EQ(out.substr(0, 19), LocalTimeText(start));

  auto Riff = [](const std::string& chunks) {
    std::string r(
        "RIFF\x00\x10\x00\x00"
        "AVI ",
        12);
    return r + chunks;
  };
  auto Chunk = [](const std::string& id, const std::string& body) {
    std::string c = id;
    const auto n = static_cast<std::uint32_t>(body.size());
    c += {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    return c + body + (n & 1 ? std::string(1, '\0') : "");
  };
  auto Hdrl = [&](const std::string& inner) { return Chunk("LIST", "hdrl" + inner); };
  std::int64_t expected = 0;
  ASSERT_TRUE(ParseLocalTime("2026-12-13 10:32:18", 0, expected));
  const struct {
    std::string bytes;
    bool found;
  } cases[] = {
      {Riff(Hdrl(Chunk("avih", std::string(56, '\0')) +
                 Chunk("IDIT", std::string("Sun Dec 13 10:32:18 2026\n\0", 26)))),
       true},
      {Riff(Chunk("IDIT", "2026:12:13 10:32:18")), true},
      {Riff(Hdrl(Chunk("IDIT", "2026-12-13 10:32:18"))), true},
      {Riff(Hdrl(Chunk("avih", ""))), false},
      {Riff(Hdrl(Chunk("IDIT", "Sun Feb 31 10:32:18 2026"))), false},
      {Riff(Hdrl(Chunk("IDIT", "Sun Foo 13 10:32:18 2026"))), false},
      {Riff(Hdrl(Chunk("IDIT", "2026:13:13 10:32:18"))), false},
      {Riff(Chunk("LIST", "movi") + Chunk("IDIT", "2026:12:13 10:32:18")), false},
      {Riff(std::string("IDIT\xff\xff\xff\xff"
                        "2026:12:13 10:32:18",
                        27)),
       true},
      {Riff(std::string("LIST\xff\xff\xff\xff"
                        "hdrl",
                        12)),
       false},
      {std::string("RIFX\0\0\0\0AVI ", 12) + Chunk("IDIT", "2026:12:13 10:32:18"), false},
      {"RIFF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::int64_t ms = -1;
    EXPECT_EQ(ParseAviStartTime(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                c.bytes.size(), ms),
              c.found);
    if (c.found) {
      EXPECT_EQ(ms, expected);
    }
  }
  // An older file without the chunk: its modification time less its length.
  const std::string old = dir.Path() + "/old.avi";
  std::ofstream(old) << Riff(Hdrl(Chunk("avih", std::string(56, '\0'))));
  const auto modified = std::filesystem::last_write_time(old);
  const std::int64_t modifiedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::file_clock::to_sys(modified).time_since_epoch())
                                      .count();
  ASSERT_TRUE(AviFileStartTime(old, 60000, read, fromChunk));
  EXPECT_FALSE(fromChunk);
  EXPECT_EQ(read, modifiedMs - 60000);
}

namespace {

std::map<std::string, std::string> ProbeClip(const std::string& file) {
  std::string out;
  testsupport::RunCommand(
      {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
       "format=duration,start_time,format_name:format_tags=creation_time:"
       "stream=codec_name,nb_read_frames",
       "-of", "default=noprint_wrappers=1", file},
      out);
  std::map<std::string, std::string> result;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) result[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return result;
}

}  // namespace

// Ten seconds from the middle of a segment, across two segment boundaries: the camera's H.264
// copied from the key frame before the start, about 10 s long, the start's wall-clock time in
// the file, all of which ffprobe reads.
TEST_F(PlaySequenceTest, ExportCopiesASpanFromTheKeyFrameBeforeItsStart) {
  const std::string clip = dir_.Path() + "/clip.mp4";
  std::vector<double> steps;
  ClipExportResult result;
  std::string error;
  ASSERT_TRUE(ExportClip(
      files_, kStart + 2500, kStart + 12500, clip, {},
      [&](double p) {
        steps.push_back(p);
        return true;
      },
      result, error))
      << error;
  EXPECT_TRUE(result.copied);
  EXPECT_EQ(result.startUtcMs, kStart + 2000);  // the key frame before 2.5 s
  EXPECT_EQ(result.endUtcMs, kStart + 11900);   // the last frame before the outage
  EXPECT_EQ(result.frames, 100);
  ASSERT_FALSE(steps.empty());
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.back(), 1.0);
  const auto probe = ProbeClip(clip);
  EXPECT_EQ(probe.count("format_name") ? probe.at("format_name").substr(0, 3) : "", "mov");
  EXPECT_EQ(probe.at("codec_name"), "h264");
  EXPECT_EQ(probe.at("nb_read_frames"), "100");
  EXPECT_NEAR(std::stod(probe.at("duration")), 10.0, 0.25);
  EXPECT_NEAR(std::stod(probe.at("start_time")), 0.0, 0.001);
  EXPECT_EQ(ParseUtcIso(probe.at("TAG:creation_time")), kStart + 2000);
  const std::string flags = recordingtest::PacketFlags(clip);
  ASSERT_EQ(flags.size(), 100u);
  EXPECT_EQ(flags[0], 'K');
  EXPECT_EQ(recordingtest::DecodeErrors(clip), "");
}

// Cancelled, the export leaves no file; an existing file is never replaced; a time without
// recordings is said.
TEST_F(PlaySequenceTest, ExportCancelsAndNeverReplacesAFile) {
  const std::string clip = dir_.Path() + "/clip.mp4";
  ClipExportResult result;
  std::string error;
  EXPECT_FALSE(ExportClip(
      files_, kStart, kStart + 10000, clip, {}, [](double p) { return p < 0.3; }, result, error));
  EXPECT_EQ(error, "ExportClip exception: cancelled");
  EXPECT_FALSE(std::filesystem::exists(clip));
  std::ofstream(clip) << "keep me";
  EXPECT_FALSE(ExportClip(files_, kStart, kStart + 10000, clip, {}, {}, result, error));
  EXPECT_EQ(error, "ExportClip exception: " + clip + " exists");
  EXPECT_EQ(recordingtest::ReadFile(clip), "keep me");
  EXPECT_FALSE(ExportClip(files_, kStart + 13000, kStart + 16000, dir_.Path() + "/gap.mp4", {}, {},
                          result, error));
  EXPECT_EQ(error, "ExportClip exception: nothing was recorded in that time");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/gap.mp4"));
}

// A tile's MP42 capture becomes H.264 (libx264), every frame, the capture's start as the
// file's creation time.
TEST(PlayTileCaptureTest, ExportOfMp42FootageIsH264) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "/tile.avi";
  AVIFileRef f;
  AVIStreamRef s;
  bool compressed = false;
  std::string error;
  ASSERT_TRUE(AVI_FileCreateStream(file, recordingtest::Picture(160, 120, 0), f, s, compressed,
                                   error, "Gate", "MP42", 9000, 10, 1))
      << error;
  std::int32_t index = 0, bytes = 0;
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(AVI_AddFrame(s, recordingtest::Picture(160, 120, i), index, bytes, error)) << error;
  ASSERT_TRUE(AVI_Release(f, s, error)) << error;
  CaptureReader reader;
  ASSERT_TRUE(reader.Open(file, error)) << error;
  const CaptureFileInfo info = reader.Info();
  reader.Close();
  const std::string clip = dir.Path() + "/clip.mp4";
  ClipExportResult result;
  ASSERT_TRUE(ExportClip({{file, info.startUtcMs, info.startUtcMs + info.durationMs - 100}},
                         info.startUtcMs - 5000, info.startUtcMs + 60000, clip, {}, {}, result,
                         error))
      << error;
  EXPECT_FALSE(result.copied);
  EXPECT_EQ(result.frames, 30);
  const auto probe = ProbeClip(clip);
  EXPECT_EQ(probe.at("codec_name"), "h264");
  EXPECT_EQ(probe.at("nb_read_frames"), "30") << recordingtest::PacketFlags(clip);
  EXPECT_NEAR(std::stod(probe.at("duration")), 3.0, 0.15);
  EXPECT_EQ(ParseUtcIso(probe.at("TAG:creation_time")), info.startUtcMs);
  EXPECT_EQ(recordingtest::PacketFlags(clip)[0], 'K');
  EXPECT_EQ(recordingtest::DecodeErrors(clip), "");
}

// H.265 footage is copied as it is, or on request encoded to H.264; copied from the key frame
// before the start, encoded from the frame of the start.
TEST(PlayHevcTest, ExportCopiesH265OrEncodesItToH264) {
  testsupport::TempDir dir;
  const auto frames = playtest::FfmpegH264Frames(dir.Path(), 4, 10, 20, "160x120", true);
  ASSERT_EQ(frames.size(), 40u);
  const std::string path = dir.Path() + "/hevc.mkv";
  const SegmentInfo info =
      playtest::WriteSegment(path, frames, 0, frames.size(), kStart, kFrameMs, true, "HEVC");
  ASSERT_EQ(info.frames, 40);
  const std::vector<SequenceFile> files = {{path, info.startUtcMs, info.endUtcMs}};
  for (const bool toH264 : {false, true}) {
    SCOPED_TRACE(toH264);
    const std::string clip = dir.Path() + (toH264 ? "/h264.mp4" : "/hevc.mp4");
    ClipExportOptions options;
    options.hevcToH264 = toH264;
    ClipExportResult result;
    std::string error;
    ASSERT_TRUE(ExportClip(files, kStart + 2500, kStart + 3500, clip, options, {}, result, error))
        << error;
    EXPECT_EQ(result.copied, !toH264);
    EXPECT_EQ(result.startUtcMs, toH264 ? kStart + 2500 : kStart + 2000);
    const auto probe = ProbeClip(clip);
    EXPECT_EQ(probe.at("codec_name"), toH264 ? "h264" : "hevc");
    EXPECT_EQ(probe.at("nb_read_frames"), toH264 ? "11" : "16");
    EXPECT_EQ(recordingtest::PacketFlags(clip)[0], 'K');
    EXPECT_EQ(recordingtest::DecodeErrors(clip), "");
  }
}

// A segment cut short in the middle of a sequence plays to its cut, a segment that is gone is
// passed over; playing goes on with the next file and what went wrong is told per file.
TEST_F(PlaySequenceTest, ASequencePlaysOnPastACutAndAMissingSegment) {
  const std::string cut = dir_.Path() + "/cut.mkv";
  std::filesystem::copy_file(files_[1].path, cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  const std::string gone = dir_.Path() + "/gone.mkv";
  SegmentSequence sequence({files_[0],
                            {cut, files_[1].startUtcMs, files_[1].endUtcMs},
                            {gone, files_[2].startUtcMs - 1, files_[2].startUtcMs - 1},
                            files_[2]});
  const auto seen = PlayAll(sequence);
  ASSERT_GT(seen.size(), 80u);
  ASSERT_LT(seen.size(), 120u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].utcMs, seen[i - 1].utcMs);
  EXPECT_EQ(seen.back().utcMs, kStart + 11900);
  ASSERT_EQ(sequence.Problems().size(), 2u);
  EXPECT_EQ(sequence.Problems()[0].path, cut);
  EXPECT_NE(sequence.Problems()[0].problem.kind, PlayProblem::Kind::kNone);
  EXPECT_EQ(sequence.Problems()[1].path, gone);
  EXPECT_EQ(sequence.Problems()[1].openError.rfind("PlayOpen exception: ", 0), 0u);
  EXPECT_NE(FileProblemText(sequence.Problems()[1]).find("gone.mkv"), std::string::npos);
}
