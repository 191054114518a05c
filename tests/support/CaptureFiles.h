// Finished capture files for tests of the footage list and browser (tests that link the
// engine include this).
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "engine/avi/AviFunctions.h"

namespace testsupport {

// Writes a one-frame MJPG capture file named after the camera and sets its last-write time;
// returns its size in bytes.
inline std::int64_t WriteCaptureFile(const std::string& file, const std::string& description,
                                     std::time_t modified) {
  using namespace vistrelon;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  Image picture;
  picture.Allocate(32, 24);
  AVIFileRef avi;
  AVIStreamRef stream;
  bool compressed = false;
  std::string error;
  EXPECT_TRUE(AVI_FileCreateStream(file, picture, avi, stream, compressed, error, description,
                                   "MJPG", 5000, 1, 1))
      << error;
  std::int32_t index = 0, bytes = 0;
  EXPECT_TRUE(AVI_AddFrame(stream, picture, index, bytes, error)) << error;
  EXPECT_TRUE(AVI_Release(avi, stream, error)) << error;
  const timeval times[2] = {{modified, 0}, {modified, 0}};
  EXPECT_EQ(::utimes(file.c_str(), times), 0);
  return static_cast<std::int64_t>(std::filesystem::file_size(file));
}

}  // namespace testsupport
