// When a tile's capture file began: the AVI date chunk (IDIT) that the capture's writer puts
// into the file's header, read back without trusting a byte of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vistrelon {

// The instant of the date chunk in the first bytes of an AVI file (its header list, or the top
// level where other writers put it). The text is read as local time in C's asctime form
// ("Sun Dec 13 10:32:18 2026") or as "YYYY:MM:DD HH:MM:SS" / "YYYY-MM-DD HH:MM:SS". False when
// the bytes are no AVI header, hold no date chunk or one that names no real moment.
bool ParseAviStartTime(const std::uint8_t* data, std::size_t size, std::int64_t& utcMs);

// The start of a capture file: its date chunk, or for older files without one the file's
// modification time minus its length (the writer last touched the file at its end).
// fromChunk says which. False only when the file cannot be read at all.
bool AviFileStartTime(const std::string& path, std::int64_t durationMs, std::int64_t& utcMs,
                      bool& fromChunk);

}  // namespace vistrelon
