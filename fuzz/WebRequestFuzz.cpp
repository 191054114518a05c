// libFuzzer target: what the web server reads of a client's request by its own code: the target's
// path and query, query and form values, cookies, and the JSON strings its answers quote. Whatever
// the bytes, nothing may crash, an accepted path never leaves the page's folder, and a quoted
// text is one JSON string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "web/CookieHeader.h"
#include "web/JsonText.h"
#include "web/QueryString.h"
#include "web/RequestTarget.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string path, query;
  if (vistrelon::web::RequestTarget::Split(text, path, query)) {
    Check(!path.empty() && path.front() == '/');
    Check(path.find("/../") == std::string::npos && path.find("/./") == std::string::npos);
    Check(path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
    for (const char c : path) Check(static_cast<unsigned char>(c) >= 0x20 && c != '\\');
  }
  std::map<std::string, std::string> values;
  if (vistrelon::web::QueryString::Parse(text, values)) Check(values.size() <= 64);
  const std::string cookie = vistrelon::web::CookieHeader::Find(text, "session");
  Check(cookie.size() <= text.size());
  const std::string quoted = vistrelon::web::JsonText::Quoted(text);
  Check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(quoted[i]);
    Check(c >= 0x20 && c != 0x7F);
    if (c == '\\') {
      ++i;  // the escaped character
    } else {
      Check(c != '"');
    }
  }
  return 0;
}
