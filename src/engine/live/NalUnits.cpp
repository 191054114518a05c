/*
 * Chooses the frame's form from its first bytes: a start code at 0, or one zero then a start code
 * at 1, means Annex B; anything else means four-byte lengths. The Annex B scan cannot fail, while
 * the length form stops at the first length past the end. Either way, every unit is then checked
 * for its forbidden bit.
 */
#include "engine/live/NalUnits.h"

namespace vistrelon {

namespace {

bool StartCodeAt(const std::uint8_t* data, std::size_t size, std::size_t i) {
  return i + 3 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1;
}

void SplitAnnexB(const std::uint8_t* data, std::size_t size, std::vector<NalUnit>& units) {
  std::size_t start = SIZE_MAX;
  std::size_t i = 0;
  // Trailing zeros are trimmed: for example, 65 88 00 00 00 01 closes the unit before it as 65 88,
  // and a unit of zeros only is dropped.
  auto close = [&](std::size_t end) {
    // Zeros before a start code are the longer start code's or trailing padding.
    while (end > start && data[end - 1] == 0) --end;
    if (end > start) units.push_back(NalUnit{data + start, end - start});
  };
  // The scan needs three bytes at i. A data[i + 2] above 1 rules out a start code at i, i + 1 and
  // i + 2, so three bytes are skipped.
  while (i + 3 <= size) {
    if (StartCodeAt(data, size, i)) {
      if (start != SIZE_MAX) close(i);
      i += 3;
      start = i;
    } else {
      // A start code cannot begin before a byte above 1 past the first two.
      i += data[i + 2] > 1 ? 3 : 1;
    }
  }
  if (start != SIZE_MAX) close(size);
}

bool SplitLengthPrefixed(const std::uint8_t* data, std::size_t size, std::vector<NalUnit>& units,
                         std::string& error) {
  std::size_t i = 0;
  while (i < size) {
    if (size - i < 4) {
      error = "a NAL unit length is cut off at the frame's end";
      return false;
    }
    const std::size_t length = (std::size_t{data[i]} << 24) | (std::size_t{data[i + 1]} << 16) |
                               (std::size_t{data[i + 2]} << 8) | std::size_t{data[i + 3]};
    i += 4;
    if (length > size - i) {
      error = "a NAL unit of " + std::to_string(length) + " bytes reaches past the frame's end (" +
              std::to_string(size - i) + " bytes left)";
      return false;
    }
    // Zero lengths are passed over, not kept as empty units.
    if (length > 0) units.push_back(NalUnit{data + i, length});
    i += length;
  }
  return true;
}

}  // namespace

bool SplitNalUnits(const std::uint8_t* data, std::size_t size, std::vector<NalUnit>& units,
                   std::string& error) {
  units.clear();
  error.clear();
  if (!data || size == 0) {
    error = "the frame is empty";
    return false;
  }
  const bool annexB =
      StartCodeAt(data, size, 0) || (size >= 4 && data[0] == 0 && StartCodeAt(data, size, 1));
  if (annexB)
    SplitAnnexB(data, size, units);
  else if (!SplitLengthPrefixed(data, size, units, error))
    return false;
  if (units.empty()) {
    error = "the frame holds no NAL unit";
    return false;
  }
  for (const NalUnit& unit : units) {
    // Every unit has at least one byte here, so its header byte can be read.
    if (unit.data[0] & 0x80) {
      error = "a NAL unit has its forbidden bit set";
      units.clear();
      return false;
    }
  }
  return true;
}

}  // namespace vistrelon
