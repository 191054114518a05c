// Writes ISO base media file boxes (size, four-character type, content) big-endian into a
// string, the sizes filled in when each box ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrelon {

class BoxWriter {
 public:
  explicit BoxWriter(std::size_t reserve = 0) { out_.reserve(reserve); }

  // Begins a box; boxes nest, each End closes the innermost one.
  void Begin(const char (&type)[5]);
  // A box with a version and 24 bits of flags.
  void BeginFull(const char (&type)[5], std::uint8_t version, std::uint32_t flags);
  void End();

  void U8(std::uint32_t value);
  void U16(std::uint32_t value);
  void U24(std::uint32_t value);
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  void Zeros(std::size_t count);
  void FourCc(const char (&type)[5]);
  void Bytes(const std::uint8_t* data, std::size_t size);
  // Overwrites four bytes written before, at a position Size() gave.
  void PatchU32(std::size_t at, std::uint32_t value);

  std::size_t Size() const { return out_.size(); }
  // The bytes; every box must have ended.
  std::string Take();

 private:
  std::string out_;
  std::vector<std::size_t> open_;
};

}  // namespace vistrelon
