// An AVI file open for writing: one video stream in RIFF AVI with OpenDML extensions, written
// so that the file on disk is a complete, indexed AVI after every Commit.
//
// Layout: RIFF 'AVI ' { LIST hdrl { avih, LIST strl { strh, strf, strn, indx }, LIST odml
// { dmlh }, IDIT }, LIST movi { frames, ix00 }, idx1 }, followed by RIFF 'AVIX' { LIST movi
// { frames, ix00 } } pieces when a file grows beyond the first RIFF's limit.
//
// Frames are appended after the last committed byte. Commit writes a standard index chunk
// (ix00) for the frames since the last commit behind them, flushes, then rewrites the header
// (RIFF and list sizes, frame counts, the super index that lists every ix00) and flushes again.
// Until the next commit the new frames lie after the end that the header declares, where
// players do not look, so a crash loses at most the frames since the last commit. Close adds
// the AVI 1.0 index (idx1) for players that know no other.
#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vistrelon {

struct AviStreamInfo {
  std::uint32_t handler = 0;  // four-character code of the codec
  std::uint32_t rate = 1;     // frames per scale seconds
  std::uint32_t scale = 1;
  std::uint32_t quality = 0;
  std::uint32_t suggestedBufferSize = 0;
  int width = 0;
  int height = 0;
  std::string name;  // at most 64 characters
};

struct AviVideoFormat {
  int width = 0;
  int height = 0;  // positive: rows stored bottom-up
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;  // 0 = uncompressed rows, else the compressor's code
  std::uint32_t sizeImage = 0;
};

struct AviFileLimits {
  // Largest size of one RIFF piece; OpenDML readers expect at most 1 GiB.
  std::uint64_t riffLimit = 1u << 30;
  // Entries of the super index; each commit and each RIFF piece takes one.
  std::uint32_t superIndexEntries = 4096;
};

class AviFile {
 public:
  // Creates the file (never replaces one) and holds it locked against readers until Close.
  // Raises AviError.
  explicit AviFile(const std::string& fileName, AviFileLimits limits = {});
  // Closes the file when still open; failures are dropped (Close reports them).
  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  void SetStream(const AviStreamInfo& info);
  // The stream's rate, frames per scale seconds, as the next commit writes it: a rate that is
  // known only once the frames have come.
  void SetRate(std::uint32_t rate, std::uint32_t scale) {
    info_.rate = rate;
    info_.scale = scale;
  }
  // The start of the recording, written as the file's date chunk (IDIT, local time to the
  // second, as players show it). Before SetFormat; the default is when the file was created.
  void SetStartTime(std::int64_t utcMs);
  std::int64_t StartTime() const { return startUtcMs_; }
  // Sets the frame format and writes the header of an empty file.
  void SetFormat(const AviVideoFormat& format);
  // Appends one sample made of the given pieces as frame number position; positions skipped
  // are filled with empty (dropped) frames. Returns the sample's size. Raises AviError.
  std::uint32_t WriteSample(std::int64_t position, const iovec* pieces, int count, bool keyFrame);
  // Makes every frame written so far part of the indexed file on disk. Raises AviError.
  void Commit();
  // Final commit and the AVI 1.0 index, then closes. When that fails the file is cut back to
  // the last commit, so it stays playable. Raises AviError; the file is closed either way.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& FileName() const { return fileName_; }
  std::int64_t FramesWritten() const { return static_cast<std::int64_t>(samples_.size()); }
  std::int64_t FramesCommitted() const { return committedFrames_; }
  // Bytes of the file so far, headers, frames and indexes.
  std::uint64_t BytesWritten() const { return writePos_; }
  // Bytes the file would have if it were closed now: the indexes its end adds included.
  std::uint64_t BytesWhenClosed() const {
    const std::uint64_t pending = samples_.size() - pendingFrom_;
    return writePos_ + (pending > 0 ? 32 + 8 * pending : 0) +
           (riffs_.size() == 1 ? 8 + 16 * static_cast<std::uint64_t>(samples_.size()) : 0);
  }

 private:
  struct Sample {
    std::uint64_t pos;  // of the chunk header
    std::uint32_t size;
    bool key;
  };
  struct Riff {
    std::uint64_t start;       // of "RIFF"
    std::uint64_t moviFourCC;  // of "movi"
    std::uint64_t moviEnd;     // committed
    std::uint64_t end;         // committed
    std::int64_t firstFrame;
  };
  struct SuperEntry {
    std::uint64_t offset;
    std::uint32_t size;
    std::uint32_t duration;
  };

  void WriteAt(std::uint64_t offset, const iovec* pieces, int count);
  void WriteAt(std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
  void Sync();
  void WriteHeaders();
  // Writes the headers declaring every frame written so far.
  void PublishFrames();
  std::vector<std::uint8_t> BuildHeader() const;
  void WriteStandardIndex();
  void CloseRiff();
  void StartAvix();
  std::uint64_t HeaderSize() const;
  [[noreturn]] void FailWrite(int error);

  std::string fileName_;
  AviFileLimits limits_;
  int fd_ = -1;
  bool formatSet_ = false;
  AviStreamInfo info_;
  AviVideoFormat format_;
  std::uint32_t chunkId_ = 0;
  std::uint64_t moviListPos_ = 0;   // "LIST" of the first movi
  std::uint64_t writePos_ = 0;      // end of everything written
  std::uint64_t committedEnd_ = 0;  // end of the file as its header declares it
  std::vector<Sample> samples_;
  std::size_t pendingFrom_ = 0;  // first sample not yet in an ix00 chunk
  std::vector<Riff> riffs_;
  std::vector<SuperEntry> superIndex_;
  std::int64_t committedFrames_ = 0;
  std::int64_t startUtcMs_ = 0;
};

}  // namespace vistrelon
