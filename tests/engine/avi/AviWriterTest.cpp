/*
 * Writes AVI files through the capture functions and through the lower AviFile and AviStream
 * classes, then reads them back with ffprobe, ffmpeg and GetAVIFileStreamName. WriteFile creates a
 * stream from a first picture, adds numbered Picture frames and releases the file; tests compare
 * codec, size, rate, frame counts, title, key frame flags and, for raw or decoded frames, the
 * pixels. Other tests copy the file between flushes or cap a child's file size to check that what
 * is on disk plays up to the last flush. The stream-name tests cover files in use, broken files, a
 * sparse 1 GiB file and names in a single-byte code page.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/avi/AviFileInfo.h"
#include "engine/avi/AviFunctions.h"
#include "engine/codec/Mp42Compressor.h"
#include "support/RecordingTestHelpers.h"
#include "support/TestSupport.h"

using namespace vistrelon;
using recordingtest::DecodeErrors;
using recordingtest::Picture;
using recordingtest::Probe;

namespace {

// The text AVI_FileCreateStream gives for a refused extension; several other create failures give
// the same text.
const std::string kBadExtension = "AVI_FileCreateStream exception: An unknown AVI error occurred.";

// What WriteFile reports: whether the stream was compressed, and the error of the first failing
// call, empty on success.
struct Written {
  bool compressed = false;
  std::string error;
};

// Writes frames pictures of the given size into file and releases it.
Written WriteFile(const std::string& file, const std::string& codec, int width, int height,
                  int frames, const std::string& name = "Front gate", int rate = 8, int scale = 1,
                  int quality = 5000) {
  // Frame i is Picture(width, height, i), so frames differ and decoded output can be matched to
  // its frame; the first failing call returns at once.
  Written w;
  AVIFileRef f;
  AVIStreamRef s;
  if (!AVI_FileCreateStream(file, Picture(width, height, 0), f, s, w.compressed, w.error, name,
                            codec, quality, rate, scale))
    return w;
  std::int32_t index = 0, bytes = 0;
  for (int i = 0; i < frames; ++i)
    if (!AVI_AddFrame(s, Picture(width, height, i), index, bytes, w.error)) return w;
  AVI_Release(f, s, w.error);
  return w;
}

// ffmpeg's exit code is not checked: a failed decode shows as a missing or short output and fails
// the size or content comparison.
std::string DecodeRaw(const std::string& file, const std::string& pixelFormat) {
  const std::string out = file + ".raw";
  std::string log;
  testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file, "-f", "rawvideo",
                           "-pix_fmt", pixelFormat, out},
                          log);
  return recordingtest::ReadFile(out);
}

// The picture's pixels without row padding, in B,G,R order.
std::string PackedPixels(const Image& image) {
  std::string bytes;
  for (int y = 0; y < image.height; ++y)
    bytes.append(reinterpret_cast<const char*>(image.Row(y)), image.width * 3);
  return bytes;
}

// The average absolute byte difference, 0 to 255; different sizes or empty input give 1e9 so any
// less-than check fails.
double MeanDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) -
                    static_cast<int>(static_cast<unsigned char>(b[i])));
  return sum / static_cast<double>(a.size());
}

}  // namespace

// compressed, codecName, tag and frameRate are what WriteFile and ffprobe must report for the
// given codec text, size and rate/scale.
struct CodecCase {
  std::string codec;
  int width, height, rate, scale;
  bool compressed;
  std::string codecName, tag, frameRate;
};

// Shown in test names and failures instead of the object's bytes.
void PrintTo(const CodecCase& c, std::ostream* os) {
  *os << '"' << c.codec << "\" " << c.width << "x" << c.height << " " << c.rate << "/" << c.scale;
}

class AviCodecTest : public ::testing::TestWithParam<CodecCase> {};

// Twelve frames each time, which nb_frames from the header and nb_read_frames from reading must
// both give.
TEST_P(AviCodecTest, FfprobeReadsWhatWasWritten) {
  const CodecCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "cap100-a.avi";
  const Written w =
      WriteFile(file, c.codec, c.width, c.height, 12, "Lobby camera", c.rate, c.scale);
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.compressed, c.compressed);
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  EXPECT_EQ(p["codec_name"], c.codecName);
  EXPECT_EQ(p["codec_tag_string"], c.tag);
  EXPECT_EQ(p["width"], std::to_string(c.width));
  EXPECT_EQ(p["height"], std::to_string(c.height));
  EXPECT_EQ(p["r_frame_rate"], c.frameRate);
  EXPECT_EQ(p["nb_frames"], "12");
  EXPECT_EQ(p["nb_read_frames"], "12");
  EXPECT_EQ(p["title"], "Lobby camera");
  EXPECT_EQ(DecodeErrors(file), "");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AviCodecTest,
    ::testing::Values(CodecCase{"MP42", 320, 240, 8, 1, true, "msmpeg4v2", "MP42", "8/1"},
                      CodecCase{"mp42", 160, 120, 15, 1, true, "msmpeg4v2", "MP42", "15/1"},
                      CodecCase{"MJPG", 160, 120, 15, 1, true, "mjpeg", "MJPG", "15/1"},
                      CodecCase{"MJPG", 65, 49, 5, 3, true, "mjpeg", "MJPG", "5/3"},
                      // No compressor has this code: uncompressed rows, no error.
                      CodecCase{"XVID", 65, 49, 1, 60, false, "rawvideo", "[0][0][0][0]", "1/60"},
                      CodecCase{"", 64, 48, 30, 1, false, "rawvideo", "[0][0][0][0]", "30/1"}),
    // Stable, readable names: ctest runs each case by its name.
    [](const ::testing::TestParamInfo<CodecCase>& info) {
      // Gives names such as "MJPG_65x49_3" or "none_64x48_5"; the index keeps names unique even if
      // two cases share codec and size.
      const std::string codec = info.param.codec.empty() ? "none" : info.param.codec;
      return codec + "_" + std::to_string(info.param.width) + "x" +
             std::to_string(info.param.height) + "_" + std::to_string(info.index);
    });

TEST(AviWriter, UncompressedFramesHoldThePicturesExactly) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "raw.avi";
  // 65 pixels make 195 bytes a row, padded to 196 in the file.
  ASSERT_EQ(WriteFile(file, "", 65, 49, 3).error, "");
  // Decoding to bgr24 drops the row padding, so the packed pixels of frames 0, 1 and 2 must match
  // byte for byte.
  const std::string decoded = DecodeRaw(file, "bgr24");
  const std::string expected = PackedPixels(Picture(65, 49, 0)) + PackedPixels(Picture(65, 49, 1)) +
                               PackedPixels(Picture(65, 49, 2));
  ASSERT_EQ(decoded.size(), expected.size());
  EXPECT_TRUE(decoded == expected);
}

TEST(AviWriter, CompressedFramesLookLikeThePicture) {
  testsupport::TempDir dir;
  for (const std::string codec : {"MP42", "MJPG"}) {
    const std::string file = dir.Path() + codec + ".avi";
    ASSERT_EQ(WriteFile(file, codec, 320, 240, 1, "x", 8, 1, 9000).error, "");
    const std::string decoded = DecodeRaw(file, "bgr24");
    const Image picture = Picture(320, 240, 0);
    const std::string original = PackedPixels(picture);
    // Blue and red swapped, or rows upside down, would differ by far more.
    EXPECT_LT(MeanDifference(decoded, original), 6.0) << codec;
    // The flipped copy reverses the row order; 960 is 320 pixels of 3 bytes.
    Image flipped = picture;
    for (int y = 0; y < 240; ++y)
      std::copy(picture.Row(239 - y), picture.Row(239 - y) + 960, flipped.Row(y));
    EXPECT_GT(MeanDifference(decoded, PackedPixels(flipped)), 20.0) << codec;
  }
}

TEST(AviWriter, IndexMarksOnlyRealKeyFrames) {
  testsupport::TempDir dir;
  // MP42 gets 20 frames at rate 8, so key frames fall on 0, 8 and 16.
  ASSERT_EQ(WriteFile(dir.Path() + "mp42.avi", "MP42", 160, 120, 20, "k", 8, 1).error, "");
  ASSERT_EQ(WriteFile(dir.Path() + "mjpg.avi", "MJPG", 160, 120, 5, "k", 8, 1).error, "");
  ASSERT_EQ(WriteFile(dir.Path() + "raw.avi", "", 16, 16, 5, "k", 8, 1).error, "");
  // A key frame every rate (8) frames.
  EXPECT_EQ(recordingtest::PacketFlags(dir.Path() + "mp42.avi"), "K_______K_______K___");
  // Motion JPEG and raw frames each stand alone, so all five are key frames.
  EXPECT_EQ(recordingtest::PacketFlags(dir.Path() + "mjpg.avi"), "KKKKK");
  EXPECT_EQ(recordingtest::PacketFlags(dir.Path() + "raw.avi"), "KKKKK");
}

TEST(AviWriter, StreamNameOfSixtyFourCharactersIsKeptWhole) {
  testsupport::TempDir dir;
  // 64 characters, two of them outside ASCII.
  const std::string name64 =
      "Einfahrt Nord \xC3\xA9tage 2 - Kamera mit langem Namen, \xE2\x82\xAC 64 Zeichen!!!";
  ASSERT_EQ(name64.size(), 64u + 1 + 2);  // two bytes more for the e acute, three for the euro
  const std::string file = dir.Path() + "long.avi";
  // The 64-character limit counts characters, not bytes: this 67-byte name is kept whole, and with
  // XYZ added the cut falls after the 64th character.
  ASSERT_EQ(WriteFile(file, "MJPG", 32, 32, 2, name64).error, "");
  EXPECT_EQ(Probe(file)["title"], name64);
  std::string name, error;
  EXPECT_TRUE(GetAVIFileStreamName(file, name, error)) << error;
  EXPECT_EQ(name, name64);

  // A longer name keeps its first 64 characters.
  const std::string file2 = dir.Path() + "longer.avi";
  ASSERT_EQ(WriteFile(file2, "", 8, 8, 1, name64 + "XYZ").error, "");
  EXPECT_TRUE(GetAVIFileStreamName(file2, name, error)) << error;
  EXPECT_EQ(name, name64);
  EXPECT_EQ(Probe(file2)["title"], name64);
}

// Create refuses an existing file, sets compressed back to false and leaves the content as it was;
// release of what it left still succeeds.
TEST(AviWriter, ExistingFileIsNeverOverwritten) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "cap100-a.avi";
  { std::ofstream(file) << "older footage"; }
  AVIFileRef f;
  AVIStreamRef s;
  bool compressed = true;
  std::string error;
  EXPECT_FALSE(AVI_FileCreateStream(file, Picture(8, 8, 0), f, s, compressed, error, "n", "MP42",
                                    5000, 8, 1));
  EXPECT_EQ(error,
            "AVI_FileCreateStream exception: The AVI file exists and may not be overwritten.");
  EXPECT_FALSE(compressed);
  EXPECT_EQ(recordingtest::ReadFile(file), "older footage");
  EXPECT_TRUE(AVI_Release(f, s, error));
}

TEST(AviWriter, OnlyTheAviExtensionIsAccepted) {
  testsupport::TempDir dir;
  // The extension check ignores case.
  for (const std::string accepted : {"a.avi", "b.AVI", "c.AvI"}) {
    EXPECT_EQ(WriteFile(dir.Path() + accepted, "", 8, 8, 1).error, "") << accepted;
    EXPECT_EQ(Probe(dir.Path() + accepted)["nb_read_frames"], "1") << accepted;
  }
  std::filesystem::create_directory(dir.Path() + "folder.avi");
  // Refused: .avi followed by another extension, another or no extension, a path under a folder
  // named .avi, and ".avi.x"; none may leave a file.
  for (const std::string refused : {"d.avi.part", "e.mp4", "f", "folder.avi/g", ".avi.x"}) {
    EXPECT_EQ(WriteFile(dir.Path() + refused, "", 8, 8, 1).error, kBadExtension) << refused;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + refused)) << refused;
  }
}

// Release of empty refs returns true and clears error, even a text set beforehand; after a real
// release both refs are empty, so a second release has nothing to close and succeeds.
TEST(AviWriter, ReleaseOfNothingAndReleaseTwiceSucceed) {
  testsupport::TempDir dir;
  AVIFileRef f;
  AVIStreamRef s;
  std::string error = "untouched?";
  EXPECT_TRUE(AVI_Release(f, s, error));
  EXPECT_EQ(error, "");
  bool compressed = false;
  ASSERT_TRUE(AVI_FileCreateStream(dir.Path() + "x.avi", Picture(8, 8, 0), f, s, compressed, error,
                                   "", "MJPG", 5000, 8, 1));
  EXPECT_TRUE(AVI_Release(f, s, error)) << error;
  EXPECT_FALSE(f);
  EXPECT_FALSE(s);
  EXPECT_TRUE(AVI_Release(f, s, error)) << error;
  // The released file is complete and has an empty stream name.
  std::string name = "?";
  EXPECT_TRUE(GetAVIFileStreamName(dir.Path() + "x.avi", name, error)) << error;
  EXPECT_EQ(name, "");
}

TEST(AviWriter, FrameWithoutPictureIsSkippedWithoutError) {
  testsupport::TempDir dir;
  AVIFileRef f;
  AVIStreamRef s;
  bool compressed = false;
  std::string error;
  ASSERT_TRUE(AVI_FileCreateStream(dir.Path() + "x.avi", Picture(8, 8, 0), f, s, compressed, error,
                                   "", "", 5000, 8, 1));
  std::int32_t index = 0, bytes = 99;
  // An empty picture is skipped: true, index unchanged, bytes set to 0 from 99.
  EXPECT_TRUE(AVI_AddFrame(s, Image{}, index, bytes, error));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(bytes, 0);
  // 8 pixels of 3 bytes are 24 bytes, already a multiple of 4, so 8 rows take 192 bytes.
  EXPECT_TRUE(AVI_AddFrame(s, Picture(8, 8, 1), index, bytes, error));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(bytes, 8 * 24);  // 24 bytes a row
  EXPECT_TRUE(AVI_Release(f, s, error));
}

TEST(AviWriter, CreatingWithoutPictureFailsAndLeavesNoFile) {
  testsupport::TempDir dir;
  AVIFileRef f;
  AVIStreamRef s;
  bool compressed = false;
  std::string error;
  // Create without a picture fails yet sets f, which the caller must release; after that release
  // no file exists.
  EXPECT_FALSE(AVI_FileCreateStream(dir.Path() + "x.avi", Image{}, f, s, compressed, error, "",
                                    "MP42", 5000, 8, 1));
  EXPECT_EQ(error, "AVI_FileCreateStream exception: There is no picture to capture.");
  EXPECT_TRUE(f);  // left for the caller to release
  EXPECT_TRUE(AVI_Release(f, s, error));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "x.avi"));
}

TEST(AviWriter, PicturesOfAnotherSizeAreScaledToTheStream) {
  testsupport::TempDir dir;
  for (const std::string codec : {"MP42", "MJPG", ""}) {
    const std::string file = dir.Path() + "resize" + codec + ".avi";
    AVIFileRef f;
    AVIStreamRef s;
    bool compressed = false;
    std::string error;
    ASSERT_TRUE(AVI_FileCreateStream(file, Picture(160, 120, 0), f, s, compressed, error, "", codec,
                                     5000, 8, 1));
    std::int32_t index = 0, bytes = 0;
    for (int i = 0; i < 6; ++i) {
      // Three frames at the stream's 160x120, then three at 320x200; all six must come out 160x120
      // and decode without error, for each codec including raw.
      const Image p = i < 3 ? Picture(160, 120, i) : Picture(320, 200, i);
      ASSERT_TRUE(AVI_AddFrame(s, p, index, bytes, error)) << error;
    }
    ASSERT_TRUE(AVI_Release(f, s, error)) << error;
    auto p = Probe(file);
    EXPECT_EQ(p["width"], "160");
    EXPECT_EQ(p["height"], "120");
    EXPECT_EQ(p["nb_read_frames"], "6");
    EXPECT_EQ(DecodeErrors(file), "") << codec;
  }
}

TEST(AviWriter, QualityMapsToQuantiser) {
  // The documented mapping; the ends and the capture default.
  EXPECT_EQ(Mp42Compressor::QuantiserForQuality(10000), 2);
  EXPECT_EQ(Mp42Compressor::QuantiserForQuality(7500), 4);
  EXPECT_EQ(Mp42Compressor::QuantiserForQuality(5000), 8);
  EXPECT_EQ(Mp42Compressor::QuantiserForQuality(0), 31);
  // -1 lies outside 0 to 10000 and gives 8, the same as 5000.
  EXPECT_EQ(Mp42Compressor::QuantiserForQuality(-1), 8);
  // And it matters: better quality, bigger frames.
  testsupport::TempDir dir;
  // q0.avi holds no frames, so its size is the header; subtracting it compares frame data only:
  // four frames at quality 1000 must take less than half the bytes of four at 9000.
  ASSERT_EQ(WriteFile(dir.Path() + "q0.avi", "MP42", 320, 240, 0, "", 8, 1, 1000).error, "");
  ASSERT_EQ(WriteFile(dir.Path() + "q1.avi", "MP42", 320, 240, 4, "", 8, 1, 1000).error, "");
  ASSERT_EQ(WriteFile(dir.Path() + "q9.avi", "MP42", 320, 240, 4, "", 8, 1, 9000).error, "");
  const auto header = std::filesystem::file_size(dir.Path() + "q0.avi");
  EXPECT_LT((std::filesystem::file_size(dir.Path() + "q1.avi") - header) * 2,
            std::filesystem::file_size(dir.Path() + "q9.avi") - header);
}

TEST(AviWriter, ErrorTexts) {
  const std::pair<std::uint32_t, const char*> table[] = {
      {0, "The operation completed successfully."},
      {1, "The AVI file exists and may not be overwritten."},
      {2, "An unknown AVI error occurred."},
      {0x80044065, "Compression is not supported for this type of data (not audio or video data)."},
      {0x80044066,
       "The file / stream could not be read, indicating a corrupt file / stream or an "
       "unrecognized format."},
      {0x80044067, "There is not enough memory to complete the operation."},
      {0x80044068, "An internal error occurred."},
      {0x8004406D, "A disk error occurred while reading the file."},
      {0x8004406F, "A disk error occurred while opening the file."},
      {0x80044071, "A suitable compressor cannot be found."},
      {0x8004406C, "An unknown AVI error occurred."},  // file write
      {3, "An unknown AVI error occurred."},
  };
  // Known codes map to their texts; codes without one, such as 3, get the unknown-error text.
  for (const auto& [code, text] : table) EXPECT_EQ(AVIErrorText(code), text) << code;
}

// ---- What a crash leaves ----

TEST(AviWriter, CopyTakenBetweenFlushesPlaysUpToTheLastFlush) {
  // For compressed and raw: frames are flushed after the 5th and 10th, then 7 more are added
  // unflushed.
  testsupport::TempDir dir;
  for (const std::string codec : {"MP42", ""}) {
    const std::string file = dir.Path() + "live" + codec + ".avi";
    AVIFileRef f;
    AVIStreamRef s;
    bool compressed = false;
    std::string error;
    ASSERT_TRUE(AVI_FileCreateStream(file, Picture(64, 48, 0), f, s, compressed, error, "Yard",
                                     codec, 5000, 8, 1));
    // Before the first flush the file is an empty AVI.
    std::filesystem::copy_file(file, file + ".empty.avi");
    std::int32_t index = 0, bytes = 0;
    for (int i = 0; i < 17; ++i) {
      ASSERT_TRUE(AVI_AddFrame(s, Picture(64, 48, i), index, bytes, error)) << error;
      // i 4 and 9 are the 5th and 10th frames, so the header of a copy taken after that counts 10.
      if (i == 4 || i == 9) {
        ASSERT_TRUE(AVI_Flush(f, error)) << error;
      }
    }
    // What the disk holds if the process died now (kill -9 keeps what was written).
    std::filesystem::copy_file(file, file + ".crash.avi");
    ASSERT_TRUE(AVI_Release(f, s, error)) << error;

    auto empty = Probe(file + ".empty.avi");
    EXPECT_EQ(empty["error"], "") << codec;
    EXPECT_EQ(empty["width"], "64") << codec;
    auto crash = Probe(file + ".crash.avi");
    EXPECT_EQ(crash["error"], "") << codec;
    EXPECT_EQ(crash["nb_frames"], "10") << codec;  // the header counts the flushed frames
    // Reading may find more than the header's 10 frames, but never fewer.
    EXPECT_GE(std::atoi(crash["nb_read_frames"].c_str()), 10) << codec;
    EXPECT_EQ(crash["title"], "Yard");
    EXPECT_EQ(DecodeErrors(file + ".crash.avi"), "") << codec;
    std::string name;
    EXPECT_TRUE(GetAVIFileStreamName(file + ".crash.avi", name, error)) << error;
    // After release all 17 frames are read.
    EXPECT_EQ(Probe(file)["nb_read_frames"], "17");
  }
}

TEST(AviWriter, FilesBeyondOneRiffContinueInAvixPieces) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "big.avi";
  AviFileLimits limits;
  limits.riffLimit = 200000;  // small pieces instead of 1 GiB ones
  auto f = std::make_shared<AviFile>(file, limits);
  // AviFile and AviStream are driven directly so the RIFF limit can be set; Commit after every
  // tenth frame sets what the header counts.
  AviStreamInfo info;
  info.rate = 10;
  info.width = 64;
  info.height = 48;
  info.name = "Dock";
  f->SetStream(info);
  AviVideoFormat format;
  format.width = 64;
  format.height = 48;
  format.sizeImage = 64 * 48 * 3;
  f->SetFormat(format);
  AviStream stream(f, 64, 48, nullptr);
  // Each raw frame is 64 x 48 x 3 = 9216 bytes, so a 200000-byte piece holds about 21 frames and
  // 100 frames need several AVIX pieces.
  for (int i = 0; i < 100; ++i) {
    stream.Write(i, Picture(64, 48, i));
    if (i % 10 == 9) f->Commit();
    // At i = 64 the last Commit came after i = 59, the 60th frame, so the copy's header counts 60.
    if (i == 64) std::filesystem::copy_file(file, file + ".crash.avi");
  }
  f->Close();
  const std::string bytes = recordingtest::ReadFile(file);
  EXPECT_NE(bytes.find("AVIX"), std::string::npos);
  auto p = Probe(file);
  EXPECT_EQ(p["nb_read_frames"], "100");
  EXPECT_EQ(p["nb_frames"], "100");
  EXPECT_EQ(DecodeErrors(file), "");
  // Frame 99 starts 99 x 9216 bytes into the decoded output and must match its picture exactly.
  EXPECT_TRUE(DecodeRaw(file, "bgr24").substr(99 * 64 * 48 * 3) ==
              PackedPixels(Picture(64, 48, 99)));
  auto crash = Probe(file + ".crash.avi");
  EXPECT_EQ(crash["nb_frames"], "60");
  EXPECT_GE(std::atoi(crash["nb_read_frames"].c_str()), 60);
  EXPECT_EQ(DecodeErrors(file + ".crash.avi"), "");
}

// A full disk: the file size limit of a child process stands in for it.
TEST(AviWriter, FullDiskFailsTheFrameAndLeavesAPlayableFile) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "full.avi";
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the
    // child; the limit caps each file the child writes at 400000 bytes.
    rlimit limit{400000, 400000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    AVIFileRef f;
    AVIStreamRef s;
    bool compressed = false;
    std::string error, releaseError;
    if (!AVI_FileCreateStream(file, Picture(64, 48, 0), f, s, compressed, error, "Full", "", 5000,
                              8, 1))
      std::_Exit(2);
    std::int32_t index = 0, bytes = 0;
    // A flush after every 8th frame; the loop stops at the first failed add or flush.
    for (int i = 0; i < 1000 && error.empty(); ++i) {
      if (!AVI_AddFrame(s, Picture(64, 48, i), index, bytes, error)) break;
      if (i % 8 == 7 && !AVI_Flush(f, error)) break;
    }
    // The release error is kept apart so the report carries the failing frame's text.
    AVI_Release(f, s, releaseError);
    // The report is the frame count, a newline, then the error text.
    const std::string report = std::to_string(index) + "\n" + error;
    if (::write(pipefd[1], report.data(), report.size()) < 0) std::_Exit(3);
    std::_Exit(0);
  }
  ::close(pipefd[1]);
  // Reads until end of file, which comes when the child exits, as the parent has closed its write
  // end.
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0) report.append(buffer, n);
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const int written = std::atoi(report.c_str());
  // The add fails with the AVI text, then the file name and the system's text for the file size
  // limit.
  EXPECT_EQ(
      report.substr(report.find('\n') + 1),
      "AVI_AddFrame exception: An unknown AVI error occurred.\r\n" + file + ": File too large");
  EXPECT_GT(written, 8);
  auto p = Probe(file);
  EXPECT_EQ(p["error"], "");
  const int frames = std::atoi(p["nb_read_frames"].c_str());
  // At least the first 8 flushed frames play, never more than were added, and the file stays
  // within the limit.
  EXPECT_GE(frames, 8);
  EXPECT_LE(frames, written);
  EXPECT_EQ(DecodeErrors(file), "");
  EXPECT_LE(std::filesystem::file_size(file), 400000u);
}

// ---- Reading the stream name ----

TEST(AviStreamName, FileBeingWrittenCannotBeRead) {
  // While the writer holds the file, reading the name fails with the open error and clears name;
  // after release the same call reads it.
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "busy.avi";
  AVIFileRef f;
  AVIStreamRef s;
  bool compressed = false;
  std::string error, name = "?";
  ASSERT_TRUE(AVI_FileCreateStream(file, Picture(8, 8, 0), f, s, compressed, error, "Busy", "",
                                   5000, 8, 1));
  EXPECT_FALSE(GetAVIFileStreamName(file, name, error));
  EXPECT_EQ(name, "");
  EXPECT_EQ(error, "GetAVIFileStreamName exception: " + file +
                       "\r\n\r\nA disk error occurred while opening the file.");
  ASSERT_TRUE(AVI_Release(f, s, error));
  EXPECT_TRUE(GetAVIFileStreamName(file, name, error)) << error;
  EXPECT_EQ(name, "Busy");
}

TEST(AviStreamName, FilesThatAreNotCompleteAviFilesFail) {
  testsupport::TempDir dir;
  const std::string good = dir.Path() + "good.avi";
  ASSERT_EQ(WriteFile(good, "MJPG", 32, 32, 5, "Gate").error, "");
  const std::string content = recordingtest::ReadFile(good);
  const std::string badFormat =
      "The file / stream could not be read, indicating a corrupt file / stream or an "
      "unrecognized format.";
  // Text, empty, RIFF of another kind, or a good file cut in its header or frames: each gives the
  // format text after the file name and two line breaks.
  struct Case {
    std::string name, bytes, tail;
  } cases[] = {
      {"text.avi", "just some text, not a RIFF file at all", badFormat},
      {"empty.avi", "", badFormat},
      {"wave.avi", "RIFF\x04\x00\x00\x00WAVE", badFormat},
      {"cut-in-header.avi", content.substr(0, 300), badFormat},
      {"cut-in-frames.avi", content.substr(0, content.size() - 100), badFormat},
  };
  for (const Case& c : cases) {
    const std::string file = dir.Path() + c.name;
    { std::ofstream(file, std::ios::binary) << c.bytes; }
    std::string name = "?", error;
    EXPECT_FALSE(GetAVIFileStreamName(file, name, error)) << c.name;
    EXPECT_EQ(name, "");
    EXPECT_EQ(error, "GetAVIFileStreamName exception: " + file + "\r\n\r\n" + c.tail) << c.name;
  }
  std::string name, error;
  // A missing file gives the open error instead.
  EXPECT_FALSE(GetAVIFileStreamName(dir.Path() + "missing.avi", name, error));
  EXPECT_EQ(error, "GetAVIFileStreamName exception: " + dir.Path() +
                       "missing.avi\r\n\r\nA disk error occurred while opening the file.");
  EXPECT_TRUE(GetAVIFileStreamName(good, name, error)) << error;
  EXPECT_EQ(name, "Gate");
}

// Read system calls of the calling thread so far.
long ThreadReads() {
  // Reads "key value" pairs from the thread's I/O counters and returns syscr, the count of read
  // calls; -1 when the file cannot be read.
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// A sparse 1 GiB file named like a capture, a RIFF header and then a header list of zeros: its
// name is looked for in a bounded number of reads, not 8 bytes at a time to the file's end.
TEST(AviStreamName, AHeaderOfZerosIsReadABoundedNumberOfTimes) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "sparse.avi";
  const std::uint32_t size = 1u << 30;
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  {
    std::ofstream out(file, std::ios::binary);
    // The RIFF size leaves out its own 8-byte tag and size; the LIST size also leaves out the
    // 12-byte RIFF header, hence size - 20.
    out << "RIFF" << le32(size - 8) << "AVI "
        << "LIST" << le32(size - 20) << "hdrl";
  }
  // resize_file extends the file with zeros.
  std::filesystem::resize_file(file, size);
  const long before = ThreadReads();
  ASSERT_GE(before, 0);
  std::string name, error;
  EXPECT_FALSE(GetAVIFileStreamName(file, name, error));
  EXPECT_EQ(error, "GetAVIFileStreamName exception: " + file +
                       "\r\n\r\nThe file / stream could not be read, indicating a corrupt file / "
                       "stream or an unrecognized format.");
  // Reading 8 bytes at a time through 1 GiB would take about 134 million reads; fewer than 2000
  // shows the search is bounded.
  EXPECT_LT(ThreadReads() - before, 2000);
}

TEST(AviStreamName, NameWrittenByTheWindowsProgramIsReadAsWindows1252) {
  testsupport::TempDir dir;
  const std::string file = dir.Path() + "old.avi";
  {
    AviFile f(file);
    AviStreamInfo info;
    info.name =
        "Tor S\xFC"
        "d \x80";  // Windows-1252: u umlaut, euro sign
    f.SetStream(info);
    AviVideoFormat format;
    format.width = format.height = 8;
    f.SetFormat(format);
    f.Close();
  }
  std::string name, error;
  // The name comes back as UTF-8.
  EXPECT_TRUE(GetAVIFileStreamName(file, name, error)) << error;
  EXPECT_EQ(name,
            "Tor S\xC3\xBC"
            "d \xE2\x82\xAC");
}
