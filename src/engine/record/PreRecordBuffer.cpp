/*
 * Keeps copies of recent encoded frames in a deque whose front is always a key frame, so what it
 * hands out from a key frame can be decoded. Add trims whole groups, a key frame and the frames up
 * to the next one, first by time and then by the byte cap. From picks the groups a recording
 * should start with.
 */
#include "engine/record/PreRecordBuffer.h"

namespace vistrelon {

EncodedFrame KeptFrame::View() const {
  EncodedFrame f;
  f.codec = codec;
  f.data = bytes.data();
  f.size = bytes.size();
  f.keyFrame = keyFrame;
  f.timestampUs = timestampUs;
  f.width = width;
  f.height = height;
  f.rateNum = rateNum;
  f.rateDen = rateDen;
  return f;
}

PreRecordBuffer::PreRecordBuffer(std::int64_t keepMs, std::size_t maxBytes)
    : keepMs_(keepMs < 0 ? 0 : keepMs), maxBytes_(maxBytes) {}

void PreRecordBuffer::Clear() {
  frames_.clear();
  bytes_ = 0;
}

void PreRecordBuffer::DropFirstGroup() {
  // The first frame is a key frame; everything up to the next one goes with it.
  do {
    bytes_ -= frames_.front().bytes.size();
    frames_.pop_front();
  } while (!frames_.empty() && !frames_.front().keyFrame);
}

void PreRecordBuffer::Add(const EncodedFrame& frame, std::int64_t wallUtcMs) {
  if (!frames_.empty() && frames_.back().codec != frame.codec) Clear();
  // Frames are ignored until a key frame arrives after an empty or cleared buffer, which keeps the
  // front a key frame.
  if (frames_.empty() && !frame.keyFrame) return;
  KeptFrame kept;
  kept.codec = frame.codec;
  kept.bytes.assign(frame.data, frame.data + frame.size);
  kept.keyFrame = frame.keyFrame;
  kept.timestampUs = frame.timestampUs;
  kept.width = frame.width;
  kept.height = frame.height;
  kept.rateNum = frame.rateNum;
  kept.rateDen = frame.rateDen;
  kept.wallUtcMs = wallUtcMs;
  bytes_ += kept.bytes.size();
  frames_.push_back(std::move(kept));
  // Older groups go once the next group alone covers the time kept.
  const std::int64_t keepFrom = wallUtcMs - keepMs_;
  for (;;) {
    std::size_t next = 1;
    while (next < frames_.size() && !frames_[next].keyFrame) ++next;
    // With keepMs 5000, the newest frame at 10000 and key frames at 0, 4000 and 8000, the group at
    // 0 goes because 4000 <= 5000. Then 8000 > 5000 stops the loop, and the frames from 4000 cover
    // 5000 to 10000.
    if (next >= frames_.size() || frames_[next].wallUtcMs > keepFrom) break;
    DropFirstGroup();
  }
  while (!frames_.empty() && bytes_ > maxBytes_) DropFirstGroup();
}

std::vector<const KeptFrame*> PreRecordBuffer::From(std::int64_t fromMs,
                                                    std::int64_t notAfterMs) const {
  // Starting at the size makes an empty buffer give no frames. Otherwise the first key frame is
  // the fallback, and later ones replace it while they are at or before fromMs.
  std::size_t start = frames_.size();
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (!frames_[i].keyFrame) continue;
    if (start == frames_.size() || frames_[i].wallUtcMs <= fromMs) start = i;
    if (frames_[i].wallUtcMs > fromMs) break;
  }
  // A group that reaches back into what was written already is skipped whole.
  for (std::size_t i = start; i < frames_.size(); ++i)
    if (frames_[i].wallUtcMs <= notAfterMs) {
      start = frames_.size();
      for (std::size_t j = i + 1; j < frames_.size(); ++j)
        if (frames_[j].keyFrame && frames_[j].wallUtcMs > notAfterMs) {
          start = j;
          break;
        }
      break;
    }
  std::vector<const KeptFrame*> out;
  // The pointers go stale once Add drops those frames or Clear runs.
  for (std::size_t i = start; i < frames_.size(); ++i) out.push_back(&frames_[i]);
  return out;
}

}  // namespace vistrelon
