// The files of one camera played as one stream: a frame after the last of a file is the first
// of the next, so playing crosses from segment to segment without losing a frame, and a gap
// between two files (the camera was away, nothing recorded) is skipped and told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/play/CaptureReader.h"

namespace vistrelon {

// What went wrong with one file of a sequence: it would not open (openError), or it was
// damaged or cut short (problem); the playing went on with the next file.
struct FileProblem {
  std::string path;
  std::string openError;
  PlayProblem problem;
};

// In English, for the tool and the log.
std::string FileProblemText(const FileProblem& problem);

struct SequenceFile {
  std::string path;
  std::int64_t startUtcMs = 0;
  std::int64_t endUtcMs = 0;  // wall-clock time of the last frame
};

class SegmentSequence {
 public:
  // A break of more than this between one file's last frame and the next file's first (beyond
  // one frame's time) is a gap.
  static constexpr std::int64_t kGapMs = 1000;

  // The files in any order; they are played by start time.
  explicit SegmentSequence(std::vector<SequenceFile> files);

  const std::vector<SequenceFile>& Files() const { return files_; }
  void SetPictureFormat(int width, int height, PixelFormat format);
  void SetKeyFramesOnly(bool on);

  // The next frame, from the next file when this one has ended. False after the last frame
  // of the last file.
  bool Next(PlayFrame& frame);
  // The picture of a wall-clock moment: the frame at or before it in the file that holds it;
  // in a gap, the first frame after the gap; before the first file, its first frame.
  bool Seek(std::int64_t utcMs, PlayFrame& frame);
  // The frame before the one given last, from the file before at a file's first frame.
  bool StepBack(PlayFrame& frame);

  // The time skipped in a gap to reach the frame given last (0: it follows on).
  std::int64_t SkippedGapMs() const { return skippedGapMs_; }
  // Index of the file of the frame given last; -1 before any.
  int CurrentFile() const { return current_; }
  const CaptureFileInfo& CurrentInfo() const { return reader_.Info(); }
  // What went wrong with the files passed so far (damage, a file that would not open).
  const std::vector<FileProblem>& Problems() const { return problems_; }

 private:
  bool OpenFile(int index);
  void NoteProblem();

  std::vector<SequenceFile> files_;
  CaptureReader reader_;
  int current_ = -1;
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::kBgr24;
  bool keyOnly_ = false;
  std::int64_t lastUtcMs_ = 0;
  std::int64_t skippedGapMs_ = 0;
  std::vector<FileProblem> problems_;
};

}  // namespace vistrelon
