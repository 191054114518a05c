// The files of one capture, whichever feed writes them: the open AVI file and its stream, the
// duration and size counted at each one-second tick, and the move to the next file, whose name
// the rotation's policy gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/avi/AviFunctions.h"
#include "engine/capture/RotationPolicy.h"

namespace vistrelon {

class FileRotation {
 public:
  // Told of each file when it is opened and when it is complete.
  class Events {
   public:
    virtual ~Events() = default;
    virtual void FileOpened(const std::string& file) = 0;
    virtual void FileClosed(const std::string& file, std::int64_t frames) = 0;
  };
  // Makes the file's AVI objects; false with the text when it cannot.
  using Create =
      std::function<bool(const std::string& file, AVIFileRef&, AVIStreamRef&, std::string&)>;

  explicit FileRotation(Events& events) : events_(events) {}

  // A new capture: its policy names the first file; rotation at maxDuration ms or maxFileSize
  // bytes. Throws with the policy's text (the earlier file name stays).
  void Begin(std::unique_ptr<RotationPolicy> policy, std::int32_t maxDuration,
             std::int32_t maxFileSize);
  // Creates the file named last with create and tells it opened. Throws with create's text;
  // what create made stays for Close.
  void Open(const Create& create);
  // Completes the open file and tells it closed with the frames it holds (nothing open:
  // nothing). Throws with the release's text; the file is let go all the same.
  void Close();
  // Names the file a rotation at now moves to; its frames count from 0. Throws.
  void Next(DateTime now);
  // No further file: the one named last is forgotten (a file that could not be opened).
  void Forget() { file_.clear(); }

  // The open file's rate, frames per scale seconds, from its next flush on.
  void SetRate(std::uint32_t rate, std::uint32_t scale) {
    if (aviFile_) aviFile_->SetRate(rate, scale);
  }
  // The one-second tick: the open file is made complete on disk and counted. Throws with the
  // flush's text.
  void Flush();
  // The duration or the size limit is reached (as of the last one-second tick).
  bool LimitReached() const { return elapsed_ >= maxDuration_ || bytes_ >= maxFileSize_; }
  // The open file, closed now, would reach the size limit: checked before each frame, so that
  // a file passes its limit by one frame at most.
  bool SizeBudgetReached() const {
    return aviFile_ && aviFile_->BytesWhenClosed() >= static_cast<std::uint64_t>(maxFileSize_);
  }
  // The counts start again (at a rotation, or when it is decided).
  void RestartCounts() {
    elapsed_ = 0;
    bytes_ = 0;
  }

  bool IsOpen() const { return aviFile_ && aviStream_; }
  bool HasFile() const { return aviFile_ != nullptr; }
  const AVIStreamRef& Stream() const { return aviStream_; }
  // The index of the next frame of the open file, and the size of the last one written.
  std::int32_t& FrameIndex() { return frameIndex_; }
  std::int32_t& LastFrameBytes() { return lastFrameBytes_; }
  std::int32_t FrameIndex() const { return frameIndex_; }
  const std::string& File() const { return file_; }
  // The folder of the file named last.
  const std::string& Folder() const;
  std::int32_t Elapsed() const { return elapsed_; }
  std::int64_t Bytes() const { return bytes_; }
  std::int64_t FramesFlushed() const { return aviFile_ ? aviFile_->FramesCommitted() : 0; }

 private:
  Events& events_;
  std::unique_ptr<RotationPolicy> policy_;
  std::string file_;
  AVIFileRef aviFile_;
  AVIStreamRef aviStream_;
  std::int32_t frameIndex_ = 0;
  std::int32_t lastFrameBytes_ = 0;
  std::int32_t elapsed_ = 0;
  std::int64_t bytes_ = 0;  // 64 bits: files grow past the 32-bit limit
  std::int32_t maxDuration_ = 0;
  std::int32_t maxFileSize_ = 0;
};

}  // namespace vistrelon
