// The camera's own frames of the last seconds, kept in memory so that a recording that begins
// on motion can begin before it: always from a key frame (a decoder needs one), bounded by a
// byte cap as well as by time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/source/FrameSource.h"

namespace vistrelon {

// A frame as it arrived, with its own bytes.
struct KeptFrame {
  std::string codec;
  std::vector<std::uint8_t> bytes;
  bool keyFrame = false;
  std::int64_t timestampUs = -1;
  int width = 0;
  int height = 0;
  int rateNum = 0;
  int rateDen = 0;
  std::int64_t wallUtcMs = 0;  // when it arrived

  // The frame as a source hands it over; valid while this object lives.
  EncodedFrame View() const;
};

class PreRecordBuffer {
 public:
  // keepMs: the frames of at least this long before the newest are kept, from the key frame
  // at or before that time. maxBytes: whole groups of frames go from the front while more
  // are kept.
  PreRecordBuffer(std::int64_t keepMs, std::size_t maxBytes);

  // Keeps a copy of the frame. Frames before the first key frame, and after a change of codec
  // (the kept ones go), are not kept until a key frame comes.
  void Add(const EncodedFrame& frame, std::int64_t wallUtcMs);
  // The kept frames from the last key frame at or before fromMs (from the first one when none
  // is that early) to the newest, skipping whole groups that hold a frame at or before
  // notAfterMs (already written elsewhere); they begin on a key frame or are none.
  std::vector<const KeptFrame*> From(std::int64_t fromMs, std::int64_t notAfterMs) const;
  void Clear();

  std::size_t Frames() const { return frames_.size(); }
  std::size_t Bytes() const { return bytes_; }
  // The arrival time of the oldest kept frame; 0 when none is kept.
  std::int64_t OldestMs() const { return frames_.empty() ? 0 : frames_.front().wallUtcMs; }

 private:
  void DropFirstGroup();

  std::int64_t keepMs_;
  std::size_t maxBytes_;
  std::deque<KeptFrame> frames_;
  std::size_t bytes_ = 0;
};

}  // namespace vistrelon
