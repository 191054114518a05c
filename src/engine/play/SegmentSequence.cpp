#include "engine/play/SegmentSequence.h"

#include <algorithm>

namespace vistrelon {

std::string FileProblemText(const FileProblem& problem) {
  if (!problem.openError.empty()) return problem.openError;
  return problem.path + ": " + PlayProblemText(problem.problem);
}

SegmentSequence::SegmentSequence(std::vector<SequenceFile> files) : files_(std::move(files)) {
  std::stable_sort(files_.begin(), files_.end(), [](const SequenceFile& a, const SequenceFile& b) {
    return a.startUtcMs < b.startUtcMs;
  });
}

void SegmentSequence::SetPictureFormat(int width, int height, PixelFormat format) {
  width_ = width;
  height_ = height;
  format_ = format;
  reader_.SetPictureFormat(width, height, format);
}

void SegmentSequence::SetKeyFramesOnly(bool on) {
  keyOnly_ = on;
  reader_.SetKeyFramesOnly(on);
}

bool SegmentSequence::OpenFile(int index) {
  std::string error;
  if (!reader_.Open(files_[static_cast<std::size_t>(index)].path, error)) {
    problems_.push_back({files_[static_cast<std::size_t>(index)].path, error, {}});
    return false;
  }
  reader_.SetPictureFormat(width_, height_, format_);
  reader_.SetKeyFramesOnly(keyOnly_);
  current_ = index;
  return true;
}

void SegmentSequence::NoteProblem() {
  if (reader_.Problem().kind != PlayProblem::Kind::kNone)
    problems_.push_back({reader_.Info().path, "", reader_.Problem()});
}

bool SegmentSequence::Next(PlayFrame& frame) {
  skippedGapMs_ = 0;
  if (current_ >= 0 && reader_.IsOpen() && reader_.Next(frame)) {
    lastUtcMs_ = frame.utcMs;
    return true;
  }
  if (current_ >= 0 && reader_.IsOpen()) NoteProblem();
  const std::int64_t frameMs = reader_.IsOpen() ? reader_.Info().frameMs : 0;
  // Where the recording before stopped: its file's last frame (key frames only, the frame given
  // last may lie well before it).
  const std::int64_t before =
      current_ >= 0 ? std::max(lastUtcMs_, files_[static_cast<std::size_t>(current_)].endUtcMs)
                    : lastUtcMs_;
  for (int next = current_ + 1; next < static_cast<int>(files_.size()); ++next) {
    if (!OpenFile(next)) continue;
    if (!reader_.Next(frame)) {
      NoteProblem();
      continue;
    }
    if (before != 0 && frame.utcMs - before - frameMs > kGapMs)
      skippedGapMs_ = frame.utcMs - before;
    lastUtcMs_ = frame.utcMs;
    return true;
  }
  return false;
}

bool SegmentSequence::Seek(std::int64_t utcMs, PlayFrame& frame) {
  skippedGapMs_ = 0;
  if (files_.empty()) return false;
  // The last file that begins at or before the moment.
  int index = -1;
  for (int i = 0; i < static_cast<int>(files_.size()); ++i)
    if (files_[static_cast<std::size_t>(i)].startUtcMs <= utcMs) index = i;
  // Within a second of a file's last frame the moment still belongs to it (its last frame is
  // shown for a while); past that it lies in a gap.
  if (index >= 0 && utcMs > files_[static_cast<std::size_t>(index)].endUtcMs + kGapMs &&
      index + 1 < static_cast<int>(files_.size())) {
    // In a gap: on to the next recording.
    ++index;
    skippedGapMs_ = files_[static_cast<std::size_t>(index)].startUtcMs - utcMs;
  }
  if (index < 0) index = 0;
  for (; index < static_cast<int>(files_.size()); ++index) {
    if (!OpenFile(index)) continue;
    if (reader_.Seek(utcMs - reader_.Info().startUtcMs, frame)) {
      lastUtcMs_ = frame.utcMs;
      return true;
    }
    NoteProblem();
  }
  return false;
}

bool SegmentSequence::StepBack(PlayFrame& frame) {
  skippedGapMs_ = 0;
  if (current_ < 0 || !reader_.IsOpen()) return false;
  if (reader_.StepBack(frame)) {
    lastUtcMs_ = frame.utcMs;
    return true;
  }
  // The first frame of its file: the last frame of the file before.
  for (int previous = current_ - 1; previous >= 0; --previous) {
    if (!OpenFile(previous)) continue;
    if (reader_.Seek(reader_.Info().durationMs + reader_.Info().frameMs, frame)) {
      lastUtcMs_ = frame.utcMs;
      return true;
    }
  }
  return false;
}

}  // namespace vistrelon
