// libFuzzer target: the URL splitter and its readers. Whatever the bytes, nothing may crash, and
// a URL split and composed again must split into the same login, host, port, path and query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/HostField.h"
#include "net/HttpFunctions.h"
#include "net/Url.h"

using vistrelon::Url;

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

// Round trips hold for hosts a URL can carry: brackets only around an IPv6 address, and for
// paths that do not read as a scheme once the scheme is gone.
bool RoundTrips(const Url& url) {
  if (!url.bracketed && url.host.find_first_of("[]") != std::string::npos) return false;
  if (url.bracketed && url.host.find(']') != std::string::npos) return false;
  if (url.scheme.empty() && (url.path + url.query).find("://") != std::string::npos) return false;
  // Without a scheme, a text starting with "://" has none to give back.
  return !url.scheme.empty() || url.host.find("://") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Url url;
  if (Url::Split(text, url)) {
    Check(url.fault == Url::Fault::kNone);
    if (RoundTrips(url) && (!url.scheme.empty() || text.find("://") == std::string::npos)) {
      Url again;
      Check(Url::Split(url.Compose(), again));
      Check(again.scheme == url.scheme);
      Check(again.hasUser == url.hasUser && again.user == url.user);
      Check(again.hasPassword == url.hasPassword && again.password == url.password);
      Check(again.host == url.host);
      Check(again.hasPort == url.hasPort && again.port == url.port);
      Check(again.path == url.path && again.query == url.query);
    }
    const int port = url.PortNumber(80);
    Check(port >= 0 && port <= 65535);
  } else {
    Check(url.fault != Url::Fault::kNone);
  }
  (void)vistrelon::MaskUrlPassword(text);
  (void)vistrelon::UrlScheme(text);
  vistrelon::UrlParts parts;
  if (vistrelon::SplitURL(text, parts)) Check(parts.port >= 1 && parts.port <= 65535);
  vistrelon::HostField field;
  std::string problem;
  if (!vistrelon::SplitHostField(text, field, problem)) Check(!problem.empty());
  return 0;
}
