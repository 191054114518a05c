// Cuts complete JPEG images out of a camera's byte stream (multipart parts, single answers,
// or anything else that carries JPEG images one after another).
//
// After a start-of-image marker the cutter walks the marker structure: marker segments are
// skipped by their length field, so an EXIF thumbnail inside APP1 cannot end the image early,
// and entropy-coded data is scanned for a marker (FF not followed by 00 or a restart code).
// The image ends at its own end-of-image marker. Scanning resumes where it stopped, so the
// work is linear in the bytes received. Bytes before an image are dropped with the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vistrelon {

class JpegCutter {
 public:
  explicit JpegCutter(std::size_t maxPending = 16u << 20) : maxPending_(maxPending) {}

  void Append(const std::uint8_t* data, std::size_t size);

  // The next complete image, or false when the bytes so far hold none. The view stays valid
  // until the next call of Append, Next or Reset.
  bool Next(std::span<const std::uint8_t>& image);

  // Bytes received since the last cut (what an image that never completes accumulates).
  std::size_t Pending() const { return buffer_.size() - consumed_; }

  // True when the bytes since the last cut reached the limit: the stream carries no usable
  // image and the connection should end.
  bool Overflow() const { return Pending() >= maxPending_; }

  void Reset();

 private:
  enum class State { kSeekStart, kMarker, kSegment, kEntropy };
  void Compact();
  void Resync();

  std::vector<std::uint8_t> buffer_;
  std::size_t maxPending_;
  std::size_t consumed_ = 0;    // bytes of the buffer already handed out or dropped
  std::size_t pos_ = 0;         // where scanning resumes
  std::size_t imageStart_ = 0;  // start marker of the image being walked
  std::size_t segmentEnd_ = 0;  // end of the marker segment being skipped
  State state_ = State::kSeekStart;
  State afterSegment_ = State::kMarker;
};

}  // namespace vistrelon
