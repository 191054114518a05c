// libFuzzer target: reading the stream name of a capture file. Whatever the bytes, the reader
// must end with a name of at most 64 characters in valid UTF-8 or with its failure text, and
// never read outside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/avi/AviFileInfo.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool ValidName(const std::string& name) {
  int units = 0;
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > name.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units <= 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One file in memory, refilled for every input.
  static const int fd = memfd_create("fuzz.avi", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  std::string name, error;
  if (vistrelon::GetAVIFileStreamName(path, name, error)) {
    Check(error.empty());
    Check(ValidName(name));
  } else {
    Check(name.empty());
    Check(error.rfind("GetAVIFileStreamName exception: " + path + "\r\n\r\n", 0) == 0);
  }
  return 0;
}
