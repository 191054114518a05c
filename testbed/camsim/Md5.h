// MD5 for the simulator's digest authentication (RFC 1321).
#pragma once

#include <string>

namespace camsim {

// Lower-case hex digest of the text.
std::string Md5Hex(const std::string& text);

}  // namespace camsim
