// The few URL operations that ONVIF addresses need: a device states its service and stream
// addresses as full URLs, and a view keeps its second stream as one without the login.
#pragma once

#include <string>

namespace vistrelon {

struct OnvifUrl {
  std::string scheme;  // lower case: "http", "https", "rtsp"
  std::string host;    // without brackets for IPv6
  int port = 0;        // the scheme's default when the URL names none
  bool portGiven = false;
  std::string pathAndQuery;  // from the first "/" on ("/" when there is none)

  // Splits scheme://[user[:password]@]host[:port][/path]; the login is dropped. False for a
  // text that is not such a URL (no scheme, empty host, a port outside 1..65535).
  static bool Split(const std::string& url, OnvifUrl& parts);
  // scheme://host[:port]/path; the port only when it is not the scheme's default.
  std::string Compose() const;
  // The same with the login in it, percent-encoded; masked, the password is shown as every
  // other address shows it (MaskUrlPassword).
  std::string ComposeWithLogin(const std::string& userName, const std::string& password,
                               bool maskPassword) const;
  // 80, 443, 554; 0 for another scheme.
  static int DefaultPort(const std::string& scheme);
};

}  // namespace vistrelon
