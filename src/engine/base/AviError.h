// Result codes of the AVI writer and reader and their texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vistrelon {

// The writer's own codes, then the codes of the AVI file library whose numbers stored texts
// and callers know.
constexpr std::uint32_t AVIERR_OK = 0;
constexpr std::uint32_t AVIERR_FILEEXISTS = 1;    // an existing file is never overwritten
constexpr std::uint32_t AVIERR_BADEXTENSION = 2;  // only ".avi" files are written
constexpr std::uint32_t AVIERR_UNSUPPORTED = 0x80044065;
constexpr std::uint32_t AVIERR_BADFORMAT = 0x80044066;
constexpr std::uint32_t AVIERR_MEMORY = 0x80044067;
constexpr std::uint32_t AVIERR_INTERNAL = 0x80044068;
constexpr std::uint32_t AVIERR_BADPARAM = 0x8004406A;
constexpr std::uint32_t AVIERR_FILEREAD = 0x8004406D;
constexpr std::uint32_t AVIERR_FILEWRITE = 0x8004406C;
constexpr std::uint32_t AVIERR_FILEOPEN = 0x8004406F;
constexpr std::uint32_t AVIERR_NODATA = 0x80044070;
constexpr std::uint32_t AVIERR_NOCOMPRESSOR = 0x80044071;

// The text of a result code; every code without its own text is "An unknown AVI error
// occurred.".
std::string AVIErrorText(std::uint32_t code);

// A failure of the AVI writer or reader. Its message is the code's text, followed by a line
// break and the system's reason when there is one (a full disk, a missing permission).
class AviError : public std::runtime_error {
 public:
  explicit AviError(std::uint32_t code, const std::string& reason = {});
  std::uint32_t Code() const { return code_; }

 private:
  std::uint32_t code_;
};

}  // namespace vistrelon
