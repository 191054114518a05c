/*
 * Cuts complete JPEG images out of a byte stream that arrives in pieces of any size. Append adds
 * bytes and Next resumes scanning where it stopped, handing out at most one image per call as a
 * span into the buffer. That span stays valid only until the next Append or Next, because their
 * Compact drops the bytes already handed out. The scan is a state machine: find FF D8, step over
 * marker segments by their length fields, skip the entropy-coded data after a start of scan up to
 * a real marker, and end at FF D9. Malformed data sends it back to searching just after the last
 * start marker.
 */
#include "engine/codec/JpegCutter.h"

#include <cstring>

namespace vistrelon {

void JpegCutter::Reset() {
  buffer_.clear();
  consumed_ = pos_ = imageStart_ = segmentEnd_ = 0;
  state_ = State::kSeekStart;
}

void JpegCutter::Compact() {
  if (consumed_ == 0) return;
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
  pos_ -= consumed_;
  // Offsets that fall before the cut are clamped to 0.
  imageStart_ = imageStart_ >= consumed_ ? imageStart_ - consumed_ : 0;
  segmentEnd_ = segmentEnd_ >= consumed_ ? segmentEnd_ - consumed_ : 0;
  consumed_ = 0;
}

void JpegCutter::Append(const std::uint8_t* data, std::size_t size) {
  Compact();
  buffer_.insert(buffer_.end(), data, data + size);
}

// A start marker that turns out not to begin a well-formed image: look for the next one
// just after it.
void JpegCutter::Resync() {
  state_ = State::kSeekStart;
  pos_ = imageStart_ + 1;
}

bool JpegCutter::Next(std::span<const std::uint8_t>& image) {
  Compact();
  const std::uint8_t* b = buffer_.data();
  const std::size_t size = buffer_.size();
  for (;;) {
    switch (state_) {
      case State::kSeekStart: {
        while (pos_ + 1 < size) {
          // The search stops one byte short of the end so that b[i + 1] can always be read; if no
          // FF is found, pos_ stays on the last byte, which may be the first half of a marker
          // split across two appends.
          const void* hit = std::memchr(b + pos_, 0xFF, size - pos_ - 1);
          if (!hit) {
            pos_ = size - 1;
            break;
          }
          const std::size_t i = static_cast<const std::uint8_t*>(hit) - b;
          if (b[i + 1] == 0xD8) {
            imageStart_ = i;
            pos_ = i + 2;
            state_ = State::kMarker;
            break;
          }
          pos_ = i + 1;
        }
        if (state_ == State::kSeekStart) return false;
        break;
      }
      case State::kMarker: {
        // Both marker bytes must be buffered before deciding anything.
        if (pos_ + 1 >= size) return false;
        if (b[pos_] != 0xFF) {
          Resync();
          break;
        }
        const std::uint8_t m = b[pos_ + 1];
        if (m == 0xFF) {  // fill byte before a marker
          ++pos_;
          break;
        }
        if (m == 0xD9) {
          // The image runs from FF D8 through FF D9 inclusive: a start at 10 and an end marker at
          // 100 give 92 bytes.
          image = std::span<const std::uint8_t>(b + imageStart_, pos_ + 2 - imageStart_);
          consumed_ = pos_ + 2;
          pos_ = consumed_;
          state_ = State::kSeekStart;
          return true;
        }
        if (m == 0xD8) {  // a new image starts before this one ended
          imageStart_ = pos_;
          pos_ += 2;
          break;
        }
        // TEM (01) and the RSTn markers carry no length field, so only their two bytes are stepped
        // over.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
          pos_ += 2;
          break;
        }
        if (m == 0x00) {
          Resync();
          break;
        }
        // The length counts its own two bytes but not the marker, so a segment with length 16 at
        // pos_ 20 ends at 20 + 2 + 16 = 38.
        if (pos_ + 3 >= size) return false;
        const std::size_t length = (static_cast<std::size_t>(b[pos_ + 2]) << 8) | b[pos_ + 3];
        if (length < 2) {
          Resync();
          break;
        }
        segmentEnd_ = pos_ + 2 + length;
        // Start of scan (DA) is followed by entropy-coded data, which has no length and must be
        // scanned byte by byte.
        afterSegment_ = m == 0xDA ? State::kEntropy : State::kMarker;
        state_ = State::kSegment;
        break;
      }
      case State::kSegment:
        // Waits until the whole segment is buffered before moving past it.
        if (size < segmentEnd_) return false;
        pos_ = segmentEnd_;
        state_ = afterSegment_;
        break;
      case State::kEntropy: {
        for (;;) {
          if (pos_ >= size) return false;
          const void* hit = std::memchr(b + pos_, 0xFF, size - pos_);
          if (!hit) {
            pos_ = size;
            return false;
          }
          const std::size_t i = static_cast<const std::uint8_t*>(hit) - b;
          if (i + 1 >= size) {
            pos_ = i;
            return false;
          }
          const std::uint8_t next = b[i + 1];
          // FF 00 is a stuffed data byte and RSTn is a restart marker; both are part of the scan
          // data.
          if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            pos_ = i + 2;
          } else if (next == 0xFF) {
            // FF FF is fill, so the search looks again from the second FF.
            pos_ = i + 1;
          } else {
            // Any other marker ends the scan data and is handled as a marker, usually the FF D9
            // end.
            pos_ = i;
            state_ = State::kMarker;
            break;
          }
        }
        break;
      }
    }
  }
}

}  // namespace vistrelon
