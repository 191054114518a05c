/*
 * Writes one video stream into an OpenDML AVI file. The file starts with a RIFF "AVI " piece
 * holding the header, a movi list and an idx1, and continues with RIFF AVIX pieces whenever
 * riffLimit would be passed. The order of calls is: the constructor creates a new file, SetStream
 * and SetStartTime may follow, SetFormat writes the first header, and then WriteSample is called
 * for each frame. Commit writes a standard index for pending frames, rewrites the headers with the
 * new frame count and syncs to disk. committedEnd_ marks the last whole state, and Close, also run
 * by the destructor, cuts the file back to it on failure.
 */
#include "engine/avi/AviFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <exception>

#include "engine/base/AviError.h"
#include "services/Utilities.h"
#include "services/WallClock.h"

namespace vistrelon {

namespace {

// Little-endian RIFF bytes.
class Bytes {
 public:
  std::vector<std::uint8_t> data;
  void U8(std::uint8_t v) { data.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void Tag(const char* t) { data.insert(data.end(), t, t + 4); }
  void Zeros(std::size_t n) { data.insert(data.end(), n, 0); }
  std::size_t Size() const { return data.size(); }
  // Overwrites a 4-byte size placeholder written earlier, in little-endian order.
  void Patch32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
};

constexpr std::uint32_t AVIF_HASINDEX = 0x10;
constexpr std::uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr std::uint32_t AVIIF_KEYFRAME = 0x10;
// Set in the size field of an OpenDML standard index entry for a frame that is not a key frame.
constexpr std::uint32_t kNotKeyFrame = 0x80000000u;  // size flag of an OpenDML index entry
constexpr std::size_t kDmlhSize = 248;
constexpr std::size_t kDateChunkSize = 26;

// RIFF sizes and offsets are 32-bit, so the value is truncated to its low 32 bits.
std::uint32_t Size32(std::uint64_t v) {
  return static_cast<std::uint32_t>(v);
}

// The date chunk's text as the AVI convention has it (C's asctime: "Sun Dec 13 10:32:18 2026\n"),
// in local time, with its terminating zero: always 26 bytes.
std::string DateChunkText(std::int64_t utcMs) {
  const std::time_t seconds = static_cast<std::time_t>(utcMs / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[64] = {0};
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &tm);
  std::string result(text);
  // Pads or cuts the text to exactly 26 bytes with zeros.
  result.resize(kDateChunkSize, '\0');
  return result;
}

}  // namespace

AviFile::AviFile(const std::string& fileName, AviFileLimits limits)
    : fileName_(fileName), limits_(limits), startUtcMs_(WallClockMs()) {
  // Keeps at least two super index entries.
  if (limits_.superIndexEntries < 2) limits_.superIndexEntries = 2;
  // O_EXCL means an existing file is never overwritten; EEXIST is reported as AVIERR_FILEEXISTS.
  fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    if (errno == EEXIST) throw AviError(AVIERR_FILEEXISTS);
    throw AviError(AVIERR_FILEOPEN, fileName + ": " + SystemErrorText(errno));
  }
  // Readers of this program (the stream name of a capture file) leave a file alone while it
  // is being written.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

AviFile::~AviFile() {
  try {
    Close();
  } catch (...) {
    // Close has cut the file back to its last complete state; nobody is left to tell.
  }
}

void AviFile::FailWrite(int error) {
  throw AviError(AVIERR_FILEWRITE, fileName_ + ": " + SystemErrorText(error));
}

// Loops on pwritev until every byte is written at offset. Empty pieces are skipped, at most
// IOV_MAX pieces go per call, EINTR retries, and a zero-byte write counts as a full disk.
void AviFile::WriteAt(std::uint64_t offset, const iovec* pieces, int count) {
  std::vector<iovec> rest(pieces, pieces + count);
  std::size_t first = 0;
  while (first < rest.size()) {
    if (rest[first].iov_len == 0) {
      ++first;
      continue;
    }
    const int n = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
    const ssize_t written = ::pwritev(fd_, rest.data() + first, n, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      FailWrite(errno);
    }
    if (written == 0) FailWrite(ENOSPC);
    offset += static_cast<std::uint64_t>(written);
    std::size_t left = static_cast<std::size_t>(written);
    while (left > 0 && first < rest.size()) {
      if (left >= rest[first].iov_len) {
        left -= rest[first].iov_len;
        ++first;
      } else {
        // Handles a partly written piece: after 40 bytes of a 100-byte piece, the base moves on 40
        // bytes and 60 remain.
        rest[first].iov_base = static_cast<std::uint8_t*>(rest[first].iov_base) + left;
        rest[first].iov_len -= left;
        left = 0;
      }
    }
  }
}

void AviFile::WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  iovec piece{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  WriteAt(offset, &piece, 1);
}

void AviFile::Sync() {
  // EINVAL, returned for files that cannot be synced, is not treated as a failure.
  if (::fdatasync(fd_) != 0 && errno != EINVAL) FailWrite(errno);
}

void AviFile::SetStream(const AviStreamInfo& info) {
  info_ = info;
}

void AviFile::SetStartTime(std::int64_t utcMs) {
  if (formatSet_) throw AviError(AVIERR_BADPARAM);
  startUtcMs_ = utcMs;
}

std::vector<std::uint8_t> AviFile::BuildHeader() const {
  // Before SetFormat there is no piece yet, so the sizes are zero; that header is built only to
  // measure its length.
  const Riff first = riffs_.empty() ? Riff{0, 0, 0, 0, 0} : riffs_.front();
  // The avih frame count covers only the first RIFF piece, which holds the frames before the
  // second piece's first frame.
  const std::int64_t firstRiffFrames = riffs_.size() > 1 ? riffs_[1].firstFrame : committedFrames_;
  const double usPerFrame =
      info_.rate > 0 ? std::round(1e6 * static_cast<double>(info_.scale) / info_.rate) : 0.0;
  Bytes h;
  h.Tag("RIFF");
  h.U32(first.end >= 8 ? Size32(first.end - 8) : 0);
  h.Tag("AVI ");
  h.Tag("LIST");
  // Records the offset of the list's size field so it can be patched once the list is complete.
  const std::size_t hdrlSize = h.Size();
  h.U32(0);
  h.Tag("hdrl");

  h.Tag("avih");
  h.U32(56);
  h.U32(static_cast<std::uint32_t>(usPerFrame));
  h.U32(0);  // max bytes per second
  h.U32(0);  // padding granularity
  h.U32(AVIF_HASINDEX | AVIF_ISINTERLEAVED);
  h.U32(static_cast<std::uint32_t>(firstRiffFrames));
  h.U32(0);  // initial frames
  h.U32(1);  // streams
  h.U32(info_.suggestedBufferSize);
  h.U32(static_cast<std::uint32_t>(format_.width));
  h.U32(static_cast<std::uint32_t>(format_.height));
  h.Zeros(16);

  h.Tag("LIST");
  const std::size_t strlSize = h.Size();
  h.U32(0);
  h.Tag("strl");
  h.Tag("strh");
  h.U32(56);
  h.Tag("vids");
  h.U32(info_.handler);
  h.U32(0);  // flags
  h.U16(0);  // priority
  h.U16(0);  // language
  h.U32(0);  // initial frames
  h.U32(info_.scale);
  h.U32(info_.rate);
  h.U32(0);  // start
  h.U32(static_cast<std::uint32_t>(committedFrames_));
  h.U32(info_.suggestedBufferSize);
  h.U32(info_.quality);
  h.U32(0);  // sample size: varies
  h.U16(0);
  h.U16(0);
  h.U16(static_cast<std::uint16_t>(info_.width));
  h.U16(static_cast<std::uint16_t>(info_.height));

  h.Tag("strf");
  h.U32(40);
  h.U32(40);
  h.U32(static_cast<std::uint32_t>(format_.width));
  h.U32(static_cast<std::uint32_t>(format_.height));
  h.U16(1);
  h.U16(format_.bitCount);
  h.U32(format_.compression);
  h.U32(format_.sizeImage);
  h.Zeros(16);

  const std::uint32_t nameSize = static_cast<std::uint32_t>(info_.name.size() + 1);
  h.Tag("strn");
  h.U32(nameSize);
  h.data.insert(h.data.end(), info_.name.begin(), info_.name.end());
  h.U8(0);
  // RIFF chunks are padded to an even length while the size field keeps the unpadded size: "cam"
  // gives 4 with no pad, and "cam1" gives 5 plus one pad byte.
  if (nameSize & 1) h.U8(0);

  h.Tag("indx");
  // Room for superIndexEntries entries is always reserved, so the header keeps its size as entries
  // are added; unused entries are zeros.
  h.U32(24 + 16 * limits_.superIndexEntries);
  h.U16(4);  // longs per entry
  h.U8(0);   // sub type
  h.U8(0);   // AVI_INDEX_OF_INDEXES
  h.U32(static_cast<std::uint32_t>(superIndex_.size()));
  h.U32(chunkId_);
  h.Zeros(12);
  for (const SuperEntry& e : superIndex_) {
    h.U64(e.offset);
    h.U32(e.size);
    h.U32(e.duration);
  }
  h.Zeros(16 * (limits_.superIndexEntries - superIndex_.size()));
  h.Patch32(strlSize, Size32(h.Size() - strlSize - 4));

  h.Tag("LIST");
  h.U32(4 + 8 + kDmlhSize);
  h.Tag("odml");
  h.Tag("dmlh");
  h.U32(kDmlhSize);
  h.U32(static_cast<std::uint32_t>(committedFrames_));
  h.Zeros(kDmlhSize - 4);

  const std::string date = DateChunkText(startUtcMs_);
  h.Tag("IDIT");
  h.U32(static_cast<std::uint32_t>(date.size()));
  h.data.insert(h.data.end(), date.begin(), date.end());
  h.Patch32(hdrlSize, Size32(h.Size() - hdrlSize - 4));

  h.Tag("LIST");
  // The movi list size counts from the "movi" tag to the end of the list, so an empty list has
  // size 4.
  h.U32(first.moviEnd > first.moviFourCC ? Size32(first.moviEnd - first.moviFourCC) : 4);
  h.Tag("movi");
  return std::move(h.data);
}

// Rewrites the main header and, once there is more than one piece, the header of the last AVIX
// piece. Each earlier AVIX header was written for the last time when that piece closed.
void AviFile::WriteHeaders() {
  WriteAt(0, BuildHeader());
  if (riffs_.size() > 1) {
    const Riff& r = riffs_.back();
    Bytes x;
    x.Tag("RIFF");
    x.U32(Size32(r.end - r.start - 8));
    x.Tag("AVIX");
    x.Tag("LIST");
    x.U32(Size32(r.moviEnd - r.moviFourCC));
    x.Tag("movi");
    WriteAt(r.start, x.data);
  }
  // The end declared by the headers just written; Close cuts the file back to this point.
  committedEnd_ = riffs_.back().end;
}

void AviFile::SetFormat(const AviVideoFormat& format) {
  if (fd_ < 0 || formatSet_) throw AviError(AVIERR_BADPARAM);
  format_ = format;
  // "00dc" marks compressed frames and "00db" uncompressed ones; the constants hold the four
  // characters in little-endian order.
  chunkId_ = format.compression != 0 ? 0x63643030u /* "00dc" */ : 0x62643030u /* "00db" */;
  const std::uint64_t headerSize = BuildHeader().size();
  // The header ends with LIST, size and "movi" (12 bytes), so the movi list starts 12 bytes before
  // the end of the header and its "movi" tag sits 8 bytes after that start.
  moviListPos_ = headerSize - 12;
  riffs_.push_back(Riff{0, moviListPos_ + 8, headerSize, headerSize, 0});
  writePos_ = headerSize;
  WriteHeaders();
  formatSet_ = true;
}

void AviFile::WriteStandardIndex() {
  // The frames that no standard index covers yet.
  const std::size_t n = samples_.size() - pendingFrom_;
  const std::uint64_t base = riffs_.back().start;
  Bytes ix;
  ix.Tag("ix00");
  ix.U32(Size32(24 + 8 * n));
  ix.U16(2);  // longs per entry
  ix.U8(0);
  ix.U8(1);  // AVI_INDEX_OF_CHUNKS
  ix.U32(static_cast<std::uint32_t>(n));
  ix.U32(chunkId_);
  // Entry offsets are relative to the start of this RIFF piece and point at chunk data, which is 8
  // bytes past each chunk header.
  ix.U64(base);
  ix.U32(0);
  for (std::size_t i = pendingFrom_; i < samples_.size(); ++i) {
    const Sample& s = samples_[i];
    ix.U32(Size32(s.pos + 8 - base));
    ix.U32(s.size | (s.key ? 0 : kNotKeyFrame));
  }
  const std::uint64_t at = writePos_;
  WriteAt(at, ix.data);
  writePos_ += ix.Size();
  // The super index entry records where this standard index sits, its size, and how many frames it
  // covers as its duration.
  superIndex_.push_back(SuperEntry{at, Size32(ix.Size()), static_cast<std::uint32_t>(n)});
  pendingFrom_ = samples_.size();
}

void AviFile::Commit() {
  if (fd_ < 0 || !formatSet_) return;
  // The last entries of the super index stay free for the ends of RIFF pieces; past that
  // point frames still reach the disk but are indexed only when the piece ends.
  const std::size_t reserve = std::min<std::size_t>(64, limits_.superIndexEntries / 4);
  if (pendingFrom_ < samples_.size() && superIndex_.size() + reserve < limits_.superIndexEntries)
    WriteStandardIndex();
  // The first sync puts the frames and the index on disk before the header claims them; the second
  // makes the rewritten header durable.
  Sync();
  Riff& r = riffs_.back();
  r.moviEnd = writePos_;
  r.end = writePos_;
  PublishFrames();
  Sync();
}

void AviFile::PublishFrames() {
  // The count is what the header on disk declares: it changes only with a header written.
  const std::int64_t before = committedFrames_;
  committedFrames_ = static_cast<std::int64_t>(samples_.size());
  try {
    WriteHeaders();
  } catch (...) {
    committedFrames_ = before;
    throw;
  }
}

void AviFile::CloseRiff() {
  if (pendingFrom_ < samples_.size()) {
    // Closing a piece must index its pending frames, so running out of super index entries makes
    // it fail.
    if (superIndex_.size() >= limits_.superIndexEntries)
      throw AviError(AVIERR_FILEWRITE,
                     fileName_ + ": the file has reached the largest size its index describes");
    WriteStandardIndex();
  }
  Riff& r = riffs_.back();
  r.moviEnd = writePos_;
  // Only the first piece gets a legacy idx1, whose offsets are relative to the "movi" tag.
  if (riffs_.size() == 1) {
    Bytes idx;
    idx.Tag("idx1");
    idx.U32(Size32(16 * samples_.size()));
    for (const Sample& s : samples_) {
      idx.U32(chunkId_);
      idx.U32(s.key ? AVIIF_KEYFRAME : 0);
      idx.U32(Size32(s.pos - r.moviFourCC));
      idx.U32(s.size);
    }
    WriteAt(writePos_, idx.data);
    writePos_ += idx.Size();
  }
  r.end = writePos_;
  Sync();
  PublishFrames();
  Sync();
}

void AviFile::StartAvix() {
  const std::uint64_t at = writePos_;
  // The new piece starts at writePos_, and its first frame is the current sample count.
  riffs_.push_back(Riff{at, at + 20, at + 24, at + 24, static_cast<std::int64_t>(samples_.size())});
  Bytes x;
  x.Tag("RIFF");
  x.U32(16);
  x.Tag("AVIX");
  x.Tag("LIST");
  x.U32(4);
  x.Tag("movi");
  WriteAt(at, x.data);
  writePos_ += x.Size();
}

std::uint32_t AviFile::WriteSample(std::int64_t position, const iovec* pieces, int count,
                                   bool keyFrame) {
  // Positions must not go below FramesWritten(), so a frame cannot be written over or written out
  // of order.
  if (fd_ < 0 || !formatSet_ || position < FramesWritten()) throw AviError(AVIERR_BADPARAM);
  std::uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  // The limit keeps the padded chunk size within 32 bits.
  if (total > 0x7FFFFFF0u) throw AviError(AVIERR_BADPARAM);
  // The chunk holds an 8-byte header, the data, and a pad byte for odd sizes: 1001 bytes of data
  // give 1010.
  const std::uint64_t chunk = 8 + total + (total & 1);
  // Each skipped position gets an 8-byte empty chunk: with FramesWritten() at 5 and position 7,
  // empty chunks go to 5 and 6 and the frame goes to 7.
  while (FramesWritten() <= position) {
    const bool last = FramesWritten() == position;
    const std::uint64_t size = last ? chunk : 8;
    const Riff& r = riffs_.back();
    const std::uint64_t pending = samples_.size() - pendingFrom_ + 1;
    // Estimates the room the index still needs: the standard index including this sample, plus in
    // the first piece an idx1 with an 8-byte header and 16 bytes per sample.
    const std::uint64_t indexes =
        32 + 8 * pending + (riffs_.size() == 1 ? 8 + 16 * (samples_.size() + 1) : 0);
    // A piece always takes at least one frame, so a frame larger than the limit does not start new
    // pieces without end.
    if (FramesWritten() > r.firstFrame &&
        writePos_ + size + indexes - r.start > limits_.riffLimit) {
      CloseRiff();
      StartAvix();
    }
    std::uint8_t header[8];
    const std::uint32_t payload = last ? Size32(total) : 0;
    for (int i = 0; i < 4; ++i) {
      header[i] = static_cast<std::uint8_t>(chunkId_ >> (8 * i));
      header[4 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
    }
    static const std::uint8_t pad = 0;
    std::vector<iovec> all;
    all.reserve(static_cast<std::size_t>(count) + 2);
    all.push_back(iovec{header, 8});
    if (last) {
      all.insert(all.end(), pieces, pieces + count);
      if (total & 1) all.push_back(iovec{const_cast<std::uint8_t*>(&pad), 1});
    }
    WriteAt(writePos_, all.data(), static_cast<int>(all.size()));
    // A skipped position is an empty frame: the player shows the previous picture again.
    samples_.push_back(Sample{writePos_, payload, last ? keyFrame : false});
    writePos_ += size;
  }
  // Returns the payload size, without the chunk header or the pad byte.
  return static_cast<std::uint32_t>(total);
}

void AviFile::Close() {
  if (fd_ < 0) return;
  std::exception_ptr failure;
  if (formatSet_) {
    try {
      CloseRiff();
      // A frame that failed half-way may have left bytes behind the end.
      if (::ftruncate(fd_, static_cast<off_t>(committedEnd_)) != 0) {
      }
    } catch (...) {
      failure = std::current_exception();
      // Whatever came after the last commit may be half written; the committed file is whole.
      if (::ftruncate(fd_, static_cast<off_t>(committedEnd_)) != 0) {
      }
    }
  } else {
    // Without a header nothing in the file can be played.
    ::unlink(fileName_.c_str());
  }
  ::close(fd_);
  // Resetting fd_ makes any later Close do nothing.
  fd_ = -1;
  // The first error is rethrown only after the descriptor has been closed.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vistrelon
