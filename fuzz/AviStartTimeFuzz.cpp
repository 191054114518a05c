// libFuzzer target: reading the start time of a capture file from its date chunk. Whatever the
// bytes, the parser reads only inside them and ends with a real moment or with none, and the
// file reader agrees with it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/play/AviStartTime.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzz.avi", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  std::int64_t parsed = -1;
  const bool found = vistrelon::ParseAviStartTime(data, size, parsed);
  // Years 1970 to 9999, whole seconds.
  if (found)
    Check(parsed >= -86400000LL && parsed < 253402387200000LL && parsed % 1000 == 0);
  else
    Check(parsed == -1);
  std::int64_t read = 0;
  bool fromChunk = false;
  Check(vistrelon::AviFileStartTime(path, 1000, read, fromChunk));
  Check(fromChunk == found);
  if (found) Check(read == parsed);
  return 0;
}
