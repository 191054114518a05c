/*
 * Parses the make-frames command line, renders the requested number of camera-like JPEGs in one go
 * and writes them back to back into one file, which FrameSequence::Load can cut apart again. The
 * exit status is 0 on success or --help, 2 on bad arguments and 1 when the output is incomplete.
 */
#include "camsim/MakeFrames.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "camsim/CameraLikePicture.h"

namespace camsim {

namespace {
void Usage() {
  std::fprintf(stderr,
               "usage: vistrelon-camsim make-frames FILE [--size WxH] [--count N] [--quality Q]\n"
               "Writes N camera-like JPEGs (a street scene with texture, a passing car and\n"
               "sensor noise; default 1920x1080, 30 pictures, quality 85: about 450 KB each)\n"
               "one after another into FILE, for vistrelon-camsim --frames FILE.\n");
}
}  // namespace

int MakeFramesMain(int argc, char** argv) {
  std::string file;
  int width = 1920, height = 1080, count = 30, quality = 85;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given as the last argument has no value, so it falls through to the usage error.
    const bool hasValue = i + 1 < argc;
    if (a == "--size" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 8 || height < 8 ||
          width > 8192 || height > 8192) {
        std::fprintf(stderr, "vistrelon-camsim: bad size %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--count" && hasValue) {
      // atoi gives 0 for text that is not a number, and the range check then rejects it.
      count = std::atoi(argv[++i]);
      if (count < 1 || count > 10000) {
        std::fprintf(stderr, "vistrelon-camsim: --count must be 1 to 10000\n");
        return 2;
      }
    } else if (a == "--quality" && hasValue) {
      quality = std::atoi(argv[++i]);
      if (quality < 1 || quality > 100) {
        std::fprintf(stderr, "vistrelon-camsim: --quality must be 1 to 100\n");
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (file.empty() && a.rfind("--", 0) != 0) {
      file = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (file.empty()) {
    Usage();
    return 2;
  }
  const auto jpegs = MakeCameraLikeJpegs(width, height, count, quality);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& jpeg : jpegs) out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
  out.close();
  // Getting fewer pictures than asked for is reported as a write failure too.
  if (!out || static_cast<int>(jpegs.size()) != count) {
    std::fprintf(stderr, "vistrelon-camsim: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

}  // namespace camsim
