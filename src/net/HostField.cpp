#include "net/HostField.h"

#include <algorithm>
#include <cctype>

#include "net/Url.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

// Letters, digits, "-", "_" and "." (names of a local network carry "_" at times); an address
// of digits and dots is a name of that kind too.
bool IsHostName(const std::string& host, char& bad) {
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '_' && c != '.') {
      bad = c;
      return false;
    }
  }
  return true;
}

bool IsIpv6(const std::string& inside) {
  return !inside.empty() && inside.find(':') != std::string::npos &&
         std::all_of(inside.begin(), inside.end(),
                     [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
}

}  // namespace

bool SplitHostField(const std::string& text, HostField& field, std::string& problem) {
  field = HostField{};
  problem.clear();
  const std::string trimmed = Trim(text);
  Url url;
  const bool split = Url::Split(trimmed, url);
  if (trimmed.find("://") != std::string::npos) {
    if (SameText(url.scheme, "http")) {
      field.protocol = "http";
    } else if (SameText(url.scheme, "rtsp")) {
      field.protocol = "rtsp";
    } else {
      problem = "the host names the protocol \"" + url.scheme + "\"; only http and rtsp are known";
      return false;
    }
  }
  // A "#" ends a URL's authority; in a host field it is one more character of the host or port,
  // which the checks below then refuse.
  if (!url.path.empty() && url.path.front() == '#') {
    const std::string fragment = url.path.substr(0, url.path.find('/'));
    url.path.erase(0, fragment.size());
    if (url.hasPort) {
      url.port += fragment;
    } else if (url.bracketed) {
      url.afterBracket += fragment;
      url.fault = Url::Fault::kTextAfterBracket;
    } else {
      url.host += fragment;
    }
  }
  if (url.fault == Url::Fault::kNoClosingBracket || (url.bracketed && !IsIpv6(url.host))) {
    const std::string authority =
        url.fault == Url::Fault::kNoClosingBracket
            ? url.host
            : "[" + url.host + "]" + url.afterBracket + (url.hasPort ? ":" + url.port : "");
    problem = "the host \"" + authority + "\" is not an IPv6 address in brackets";
    return false;
  }
  if (!split || url.fault != Url::Fault::kNone) {
    problem = "the host \"[" + url.host + "]" + url.afterBracket + "\" has \"" + url.afterBracket +
              "\" after its address";
    return false;
  }
  field.path = url.path;
  field.query = url.query;
  // Slashes alone name no path ("cam/", "cam//").
  if (field.path.find_first_not_of('/') == std::string::npos) field.path.clear();
  if (field.query == "?") field.query.clear();
  field.hasUser = url.hasUser;
  field.user = url.user;
  field.hasPassword = url.hasPassword;
  field.password = url.password;
  char bad = 0;
  if (!url.bracketed && !IsHostName(url.host, bad)) {
    problem = "the host name \"" + url.host + "\" holds a character a host name cannot hold (\"" +
              std::string(1, bad) + "\")";
    return false;
  }
  if (url.hasPort && url.PortNumber(0) == 0) {
    problem = "the port \"" + url.port + "\" in the host is not a number from 1 to 65535";
    return false;
  }
  field.host = url.bracketed ? "[" + url.host + "]" : url.host;
  field.port = url.port;
  return true;
}

}  // namespace vistrelon
