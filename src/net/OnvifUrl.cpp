#include "net/OnvifUrl.h"

#include "net/HttpFunctions.h"
#include "net/Url.h"
#include "services/Utilities.h"

namespace vistrelon {

int OnvifUrl::DefaultPort(const std::string& scheme) {
  return vistrelon::DefaultPort(scheme);
}

bool OnvifUrl::Split(const std::string& text, OnvifUrl& parts) {
  parts = OnvifUrl();
  const std::string trimmed = Trim(text);
  Url url;
  parts.scheme = UrlScheme(trimmed);
  if (parts.scheme.empty() || !Url::Split(trimmed, url)) return false;
  // The login is the view's own; a device's address never carries one further.
  parts.host = url.host;
  if (parts.host.empty()) return false;
  parts.port = DefaultPort(parts.scheme);
  if (url.hasPort && !url.port.empty()) {
    parts.port = url.PortNumber(0);
    if (parts.port == 0) return false;
    parts.portGiven = true;
  }
  parts.pathAndQuery = url.path + url.query;
  if (parts.pathAndQuery.empty() || parts.pathAndQuery.front() != '/')
    parts.pathAndQuery.insert(0, "/");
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
    if (!password.empty()) url += ":" + PercentEncode(password);
    url += "@";
  }
  Url hostOnly;
  hostOnly.host = host;
  url += hostOnly.HostForUrl();
  if (port != DefaultPort(scheme)) url += ":" + std::to_string(port);
  url += pathAndQuery;
  // One masking for every address the program shows.
  return maskPassword ? MaskUrlPassword(url) : url;
}

}  // namespace vistrelon
