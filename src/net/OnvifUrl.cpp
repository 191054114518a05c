#include "net/OnvifUrl.h"

#include <algorithm>
#include <cctype>

#include "net/HttpFunctions.h"
#include "services/Utilities.h"

namespace vistrelon {

int OnvifUrl::DefaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme == "rtsp") return 554;
  return 0;
}

bool OnvifUrl::Split(const std::string& text, OnvifUrl& parts) {
  parts = OnvifUrl();
  const std::string url = Trim(text);
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return false;
  parts.scheme = url.substr(0, schemeEnd);
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (char c : parts.scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  parts.pathAndQuery = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
  if (parts.pathAndQuery.front() != '/') parts.pathAndQuery.insert(0, "/");
  const auto at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return false;
    parts.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port = authority.substr(close + 2);
    }
  } else {
    const auto colon = authority.find(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (parts.host.empty()) return false;
  parts.port = DefaultPort(parts.scheme);
  if (!port.empty()) {
    const auto value = DecimalInRange(port, 5, 1, 65535, 0);
    if (value == 0) return false;
    parts.port = static_cast<int>(value);
    parts.portGiven = true;
  }
  return parts.port != 0;
}

std::string OnvifUrl::Compose() const {
  return ComposeWithLogin("", "", false);
}

std::string OnvifUrl::ComposeWithLogin(const std::string& userName, const std::string& password,
                                       bool maskPassword) const {
  std::string url = scheme + "://";
  if (!userName.empty()) {
    url += PercentEncode(userName);
    if (!password.empty())
      url += ":" + (maskPassword ? std::string("****") : PercentEncode(password));
    url += "@";
  }
  url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != DefaultPort(scheme)) url += ":" + std::to_string(port);
  return url + pathAndQuery;
}

}  // namespace vistrelon
