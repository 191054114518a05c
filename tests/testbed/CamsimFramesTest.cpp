// The camera simulator's pre-encoded pictures: make-frames writes camera-like JPEGs and
// --frames serves a file or folder of JPEGs in a loop.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "buildpaths/BuildPaths.h"
#include "engine/codec/JpegCodec.h"
#include "support/CameraFrames.h"
#include "support/TestSupport.h"

namespace {

using testsupport::RunCommand;

using testsupport::JpegsIn;

// Makes pictures with the simulator's own command; returns them one by one.
std::vector<std::string> MakeFrames(const std::string& file, const std::string& size, int count) {
  std::string out;
  EXPECT_TRUE(testsupport::MakeFrames(file, size, count, out)) << out;
  return JpegsIn(testsupport::ReadFile(file));
}

TEST(CamsimFrames, MakeFramesWritesCameraLikeHdPictures) {
  testsupport::TempDir dir;
  const auto jpegs = MakeFrames(dir.Path() + "hd.mjpg", "1920x1080", 3);
  ASSERT_EQ(jpegs.size(), 3u);
  vistrelon::JpegDecoder decoder;
  std::set<std::string> distinct;
  for (const auto& jpeg : jpegs) {
    // A camera's size, not a flat pattern's: noise and detail everywhere.
    EXPECT_GT(jpeg.size(), 380u * 1024) << "too flat to cost what a camera's picture costs";
    EXPECT_LT(jpeg.size(), 560u * 1024);
    vistrelon::Image picture;
    std::string error;
    ASSERT_TRUE(decoder.Decode(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(),
                               picture, error))
        << error;
    EXPECT_EQ(picture.width, 1920);
    EXPECT_EQ(picture.height, 1080);
    distinct.insert(jpeg);
  }
  EXPECT_EQ(distinct.size(), 3u) << "every frame has its own noise";
}

TEST(CamsimFrames, ServesAFileOfPicturesInALoop) {
  testsupport::TempDir dir;
  const auto jpegs = MakeFrames(dir.Path() + "small.mjpg", "64x48", 3);
  ASSERT_EQ(jpegs.size(), 3u);
  testsupport::Simulator sim({"--frames", dir.Path() + "small.mjpg", "--fps", "30"});
  httplib::Client client("127.0.0.1", sim.Port());
  client.set_keep_alive(true);  // one connection: each request gets the next new frame
  // Each request gets the next new frame; a busy machine may skip some, so ask until every
  // picture has come (or clearly never will).
  std::set<std::size_t> served;
  for (int i = 0; i < 60 && served.size() < 3; ++i) {
    auto res = client.Get("/image.jpg");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const auto it = std::find(jpegs.begin(), jpegs.end(), res->body);
    ASSERT_NE(it, jpegs.end()) << "a picture that is not one of the file's";
    served.insert(static_cast<std::size_t>(it - jpegs.begin()));
  }
  EXPECT_EQ(served.size(), 3u) << "all, in a loop";
  // The multipart stream carries the same pictures.
  std::string stream;
  client.Get("/video.mjpg", [&](const char* data, std::size_t n) {
    stream.append(data, n);
    return JpegsIn(stream).size() < 4;
  });
  const auto streamed = JpegsIn(stream);
  ASSERT_GE(streamed.size(), 4u);
  for (const auto& jpeg : streamed)
    EXPECT_NE(std::find(jpegs.begin(), jpegs.end(), jpeg), jpegs.end());
}

TEST(CamsimFrames, ServesTheJpegFilesOfAFolder) {
  testsupport::TempDir dir;
  const auto jpegs = MakeFrames(dir.Path() + "all.mjpg", "32x32", 2);
  ASSERT_EQ(jpegs.size(), 2u);
  std::filesystem::create_directory(dir.Path() + "pictures");
  std::ofstream(dir.Path() + "pictures/b.jpg", std::ios::binary) << jpegs[1];
  std::ofstream(dir.Path() + "pictures/a.JPG", std::ios::binary) << jpegs[0];
  std::ofstream(dir.Path() + "pictures/notes.txt") << "not a picture";
  testsupport::Simulator sim({"--frames", dir.Path() + "pictures", "--fps", "30"});
  httplib::Client client("127.0.0.1", sim.Port());
  client.set_keep_alive(true);  // one connection: each request gets the next new frame
  std::set<long> served;        // which of the pictures, -1 for any other
  for (int i = 0; i < 40 && served.size() < 3; ++i) {
    auto res = client.Get("/image.jpg");
    ASSERT_TRUE(res);
    const auto it = std::find(jpegs.begin(), jpegs.end(), res->body);
    served.insert(it == jpegs.end() ? -1 : it - jpegs.begin());
  }
  EXPECT_EQ(served, (std::set<long>{0, 1}));
}

TEST(CamsimFrames, BadFramesAndArgumentsAreRefused) {
  testsupport::TempDir dir;
  std::ofstream(dir.Path() + "text.mjpg") << "no pictures here";
  std::filesystem::create_directory(dir.Path() + "empty");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--frames", dir.Path() + "missing.mjpg"}, 2, "cannot read"},
      {{"--frames", dir.Path() + "text.mjpg"}, 2, "no JPEG pictures"},
      {{"--frames", dir.Path() + "empty"}, 2, "no JPEG pictures"},
      {{"make-frames"}, 2, "usage"},
      {{"make-frames", dir.Path() + "x.mjpg", "--count", "0"}, 2, "--count"},
      {{"make-frames", dir.Path() + "x.mjpg", "--size", "4x4"}, 2, "bad size"},
      {{"make-frames", dir.Path() + "x.mjpg", "--quality", "101"}, 2, "--quality"},
      {{"make-frames", dir.Path() + "no/such/folder/x.mjpg", "--size", "16x16"}, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {buildpaths::Camsim()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(RunCommand(argv, out, std::chrono::seconds(20)), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
