#include "engine/avi/AviFileInfo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/avi/StreamNameText.h"
#include "engine/base/AviError.h"

namespace vistrelon {

namespace {

constexpr std::uint32_t Tag(const char (&t)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(t[3])) << 24;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly n bytes at offset; a file that ends first is not the AVI it claims to be.
void ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, static_cast<std::uint8_t*>(buffer) + done, n - done,
                              static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw AviError(AVIERR_FILEREAD);
    }
    if (r == 0) throw AviError(AVIERR_BADFORMAT);
    done += static_cast<std::size_t>(r);
  }
}

struct Chunk {
  std::uint32_t id;
  std::uint64_t data;  // where the chunk's data starts
  std::uint64_t size;
  std::uint64_t next;  // where the next chunk starts
};

// The chunks read to find a stream name, at most. A capture's header holds a dozen; a file of
// zeros would otherwise be read 8 bytes at a time to its end (a 1 GiB sparse file for minutes).
constexpr int kMaxChunksRead = 1024;

// The chunk at pos inside a parent that ends at end; it must fit in its parent. Each read uses
// one of the chunks left.
Chunk ReadChunk(int fd, std::uint64_t pos, std::uint64_t end, int& chunksLeft) {
  if (--chunksLeft < 0) throw AviError(AVIERR_BADFORMAT);
  if (end < 8 || pos > end - 8) throw AviError(AVIERR_BADFORMAT);
  std::uint8_t h[8];
  ReadAt(fd, pos, h, 8);
  Chunk c{Le32(h), pos + 8, Le32(h + 4), 0};
  if (c.size > end - c.data) throw AviError(AVIERR_BADFORMAT);
  c.next = c.data + c.size + (c.size & 1);
  return c;
}

std::uint32_t ListType(int fd, const Chunk& list) {
  if (list.size < 4) throw AviError(AVIERR_BADFORMAT);
  std::uint8_t t[4];
  ReadAt(fd, list.data, t, 4);
  return Le32(t);
}

// The name of the first video stream in the header list; AVIERR_NODATA when there is none.
std::string StreamNameFromHeader(int fd, const Chunk& hdrl, int& chunksLeft) {
  const std::uint64_t end = hdrl.data + hdrl.size;
  for (std::uint64_t pos = hdrl.data + 4; end - pos >= 8;) {
    const Chunk c = ReadChunk(fd, pos, end, chunksLeft);
    pos = c.next;
    if (c.id != Tag("LIST") || ListType(fd, c) != Tag("strl")) continue;
    const std::uint64_t strlEnd = c.data + c.size;
    bool video = false;
    bool sawHeader = false;
    std::string name;
    for (std::uint64_t p = c.data + 4; strlEnd - p >= 8;) {
      const Chunk s = ReadChunk(fd, p, strlEnd, chunksLeft);
      p = s.next;
      if (s.id == Tag("strh") && !sawHeader) {
        // The stream header in full: type, handler, ... frame rectangle.
        if (s.size < 48) throw AviError(AVIERR_BADFORMAT);
        std::uint8_t type[4];
        ReadAt(fd, s.data, type, 4);
        video = Le32(type) == Tag("vids");
        sawHeader = true;
      } else if (s.id == Tag("strn") && name.empty()) {
        // Enough bytes for 64 characters of any kind.
        std::string bytes(static_cast<std::size_t>(s.size < 256 ? s.size : 256), '\0');
        ReadAt(fd, s.data, bytes.data(), bytes.size());
        name = DecodeStreamName(bytes);
      }
    }
    if (!sawHeader) throw AviError(AVIERR_BADFORMAT);
    if (video) return name;
  }
  throw AviError(AVIERR_NODATA);
}

std::string ReadStreamName(const std::string& fileName) {
  // Non-blocking, so that a FIFO named like a capture file cannot hold the open; whatever
  // is not a regular file is refused before anything is read from it.
  Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) throw AviError(AVIERR_FILEOPEN);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw AviError(AVIERR_FILEOPEN);
  // A capture in progress holds its file exclusively.
  if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) throw AviError(AVIERR_FILEOPEN);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);

  std::uint8_t head[12];
  ReadAt(fd.Get(), 0, head, 12);
  if (Le32(head) != Tag("RIFF") || Le32(head + 8) != Tag("AVI ")) throw AviError(AVIERR_BADFORMAT);
  // A file shorter than its RIFF declares was cut short. A size of 0 is what a writer leaves
  // when it died before setting any size; such a file is read as far as it goes.
  const std::uint64_t riffSize = Le32(head + 4);
  std::uint64_t riffEnd = riffSize == 0 ? fileSize : 8 + riffSize;
  if (riffEnd > fileSize) throw AviError(AVIERR_BADFORMAT);

  int chunksLeft = kMaxChunksRead;
  for (std::uint64_t pos = 12; riffEnd - pos >= 8;) {
    const Chunk c = ReadChunk(fd.Get(), pos, riffEnd, chunksLeft);
    pos = c.next;
    if (c.id != Tag("LIST")) continue;
    const std::uint32_t type = ListType(fd.Get(), c);
    if (type == Tag("hdrl")) return StreamNameFromHeader(fd.Get(), c, chunksLeft);
    if (type == Tag("movi")) break;  // the header always comes before the frames
  }
  throw AviError(AVIERR_BADFORMAT);
}

}  // namespace

bool GetAVIFileStreamName(const std::string& fileName, std::string& streamName,
                          std::string& errorText) {
  streamName.clear();
  errorText.clear();
  try {
    try {
      streamName = ReadStreamName(fileName);
    } catch (const AviError& e) {
      throw std::runtime_error(fileName + "\r\n\r\n" + AVIErrorText(e.Code()));
    }
    return true;
  } catch (const std::exception& e) {
    streamName.clear();
    errorText = std::string("GetAVIFileStreamName exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
