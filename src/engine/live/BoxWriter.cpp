/*
 * Builds nested boxes by writing a zero size placeholder at Begin, remembering its offset on a
 * stack, and patching in the real size at End; the numeric writers emit big-endian bytes.
 */
#include "engine/live/BoxWriter.h"

#include <limits>
#include <stdexcept>

namespace vistrelon {

void BoxWriter::Begin(const char (&type)[5]) {
  open_.push_back(out_.size());
  U32(0);
  FourCc(type);
}

void BoxWriter::BeginFull(const char (&type)[5], std::uint8_t version, std::uint32_t flags) {
  Begin(type);
  U8(version);
  U24(flags);
}

void BoxWriter::End() {
  if (open_.empty()) throw std::logic_error("BoxWriter: End without Begin");
  const std::size_t start = open_.back();
  open_.pop_back();
  // The size counts the box's own eight header bytes: an empty box comes to 8, an empty full box
  // to 12.
  const std::size_t size = out_.size() - start;
  // Our boxes are a frame at most; a larger one would need the 64-bit size form.
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("BoxWriter: box too large");
  PatchU32(start, static_cast<std::uint32_t>(size));
}

void BoxWriter::U8(std::uint32_t value) {
  out_.push_back(static_cast<char>(value & 0xFF));
}

void BoxWriter::U16(std::uint32_t value) {
  // Big-endian: the high byte first, each U8 keeping only the low eight bits.
  U8(value >> 8);
  U8(value);
}

void BoxWriter::U24(std::uint32_t value) {
  U8(value >> 16);
  U16(value);
}

void BoxWriter::U32(std::uint32_t value) {
  U16(value >> 16);
  U16(value);
}

void BoxWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value >> 32));
  U32(static_cast<std::uint32_t>(value));
}

void BoxWriter::Zeros(std::size_t count) {
  out_.append(count, '\0');
}

void BoxWriter::FourCc(const char (&type)[5]) {
  out_.append(type, 4);
}

void BoxWriter::Bytes(const std::uint8_t* data, std::size_t size) {
  out_.append(reinterpret_cast<const char*>(data), size);
}

void BoxWriter::PatchU32(std::size_t at, std::uint32_t value) {
  // Refuses a patch that would reach past the bytes written so far.
  if (at + 4 > out_.size()) throw std::logic_error("BoxWriter: patch beyond the end");
  for (int i = 0; i < 4; ++i)
    out_[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

std::string BoxWriter::Take() {
  // An open box would still hold its zero placeholder size.
  if (!open_.empty()) throw std::logic_error("BoxWriter: a box has not ended");
  return std::move(out_);
}

}  // namespace vistrelon
