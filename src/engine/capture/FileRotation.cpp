#include "engine/capture/FileRotation.h"

#include <stdexcept>
#include <utility>

namespace vistrelon {

void FileRotation::Begin(std::unique_ptr<RotationPolicy> policy, std::int32_t maxDuration,
                         std::int32_t maxFileSize) {
  file_ = policy->FirstFile();
  policy_ = std::move(policy);
  maxDuration_ = maxDuration;
  maxFileSize_ = maxFileSize;
  frameIndex_ = 0;
  lastFrameBytes_ = 0;
  RestartCounts();
}

void FileRotation::Open(const Create& create) {
  std::string inner;
  if (!create(file_, aviFile_, aviStream_, inner)) throw std::runtime_error(inner);
  events_.FileOpened(file_);
}

void FileRotation::Close() {
  // Kept past the release to say what the file holds: when its end could not be written (a
  // full disk) it is cut back to its last complete flush, and the frames since are not in it.
  const AVIFileRef file = aviFile_;
  std::string inner;
  const bool released = AVI_Release(aviFile_, aviStream_, inner);
  if (file) events_.FileClosed(file_, file->FramesCommitted());
  if (!released) throw std::runtime_error(inner);
}

void FileRotation::Next(DateTime now) {
  file_ = policy_->NextFile(now);
  frameIndex_ = 0;
}

const std::string& FileRotation::Folder() const {
  static const std::string none;
  return policy_ ? policy_->Folder() : none;
}

void FileRotation::Flush() {
  elapsed_ += 1000;
  std::string inner;
  if (!AVI_Flush(aviFile_, inner)) throw std::runtime_error(inner);
  // The size limit bounds the file: what has really been written, headers and indexes
  // included, not one frame a second.
  bytes_ = static_cast<std::int64_t>(aviFile_->BytesWritten());
}

}  // namespace vistrelon
