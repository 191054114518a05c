// Bits of one H.264 NAL unit's payload, read with every bound checked: the camera's bytes are
// never trusted, so a read past the end yields zeros and marks the reader failed instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrelon {

class RbspBitReader {
 public:
  // The payload after the NAL header; the emulation prevention bytes (00 00 03) are taken out.
  RbspBitReader(const std::uint8_t* data, std::size_t size);

  std::uint32_t Bits(int count);  // count 0..32
  bool Flag() { return Bits(1) != 0; }
  // Exp-Golomb codes; a code longer than 32 bits fails the reader.
  std::uint32_t Ue();
  std::int32_t Se();
  void Skip(std::size_t count);

  // A read went past the end, or a code was too long: nothing read since is meaningful.
  bool Failed() const { return failed_; }
  // The failure was a code too long to be a number, not the end of the bits.
  bool CodeTooLong() const { return codeTooLong_; }
  std::size_t BitsLeft() const { return failed_ ? 0 : bytes_.size() * 8 - position_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;  // in bits
  bool failed_ = false;
  bool codeTooLong_ = false;
};

}  // namespace vistrelon
