/*
 * Emulation prevention bytes are stripped once, in the constructor. Reads then take the copy most
 * significant bit first. Bits is the only method that walks the bytes, and Flag, Ue and Se build
 * on it. Any overrun sets a lasting failure, after which reads return zero.
 */
#include "engine/live/RbspBitReader.h"

namespace vistrelon {

RbspBitReader::RbspBitReader(const std::uint8_t* data, std::size_t size) {
  bytes_.reserve(size);
  int zeros = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // After two zero bytes a 03 is dropped and the count restarts, so 00 00 03 01 becomes 00 00
    // 01.
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    bytes_.push_back(data[i]);
  }
}

std::uint32_t RbspBitReader::Bits(int count) {
  // A count outside 1..32 yields zero without failing the reader.
  if (count <= 0 || count > 32) return 0;
  if (failed_ || BitsLeft() < static_cast<std::size_t>(count)) {
    failed_ = true;
    return 0;
  }
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++position_) {
    const int bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
    value = (value << 1) | static_cast<std::uint32_t>(bit);
  }
  return value;
}

std::uint32_t RbspBitReader::Ue() {
  int zeros = 0;
  while (!failed_ && Bits(1) == 0) {
    if (++zeros > 31) {
      failed_ = true;
      codeTooLong_ = true;
      return 0;
    }
  }
  if (failed_) return 0;
  if (zeros == 0) return 0;
  // 2^zeros - 1 + the bits that follow; at most 2^32 - 2.
  return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + Bits(zeros));
}

std::int32_t RbspBitReader::Se() {
  const std::uint32_t code = Ue();
  // Odd codes are positive: 1 gives 1, 2 gives -1, 3 gives 2.
  const std::int64_t magnitude = (static_cast<std::int64_t>(code) + 1) / 2;
  return static_cast<std::int32_t>(code % 2 == 1 ? magnitude : -magnitude);
}

void RbspBitReader::Skip(std::size_t count) {
  if (failed_ || BitsLeft() < count) {
    failed_ = true;
    return;
  }
  position_ += count;
}

}  // namespace vistrelon
