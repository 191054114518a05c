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
  Url::Split(trimmed, url);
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
  field.hasUser = url.hasUser;
  field.user = url.user;
  field.hasPassword = url.hasPassword;
  field.password = url.password;
  // A "#" ends a URL's authority; in a host field it is one more character of the host or port,
  // which the checks below then refuse.
  std::string fragment;
  if (!url.path.empty() && url.path.front() == '#') {
    fragment = url.path.substr(0, url.path.find('/'));
    url.path.erase(0, fragment.size());
  }
  field.path = url.path;
  field.query = url.query;
  // Slashes alone name no path ("cam/", "cam//").
  if (field.path.find_first_not_of('/') == std::string::npos) field.path.clear();
  if (field.query == "?") field.query.clear();

  // Blanks around the host and port are no part of them: the authority (after the user
  // information) is split again without them.
  std::string authority = url.host;
  if (url.fault != Url::Fault::kNoClosingBracket) {
    if (url.bracketed) authority = "[" + url.host + "]" + url.afterBracket;
    if (url.hasPort) authority += ":" + url.port;
  }
  Url host;
  Url::Split(Trim(authority), host);
  if (!fragment.empty()) {
    if (host.hasPort) {
      host.port += fragment;
    } else if (host.bracketed) {
      host.afterBracket += fragment;
      host.fault = Url::Fault::kTextAfterBracket;
    } else {
      host.host += fragment;
    }
  }
  if (host.fault == Url::Fault::kNoClosingBracket || (host.bracketed && !IsIpv6(host.host))) {
    const std::string shown =
        host.fault == Url::Fault::kNoClosingBracket
            ? host.host
            : "[" + host.host + "]" + host.afterBracket + (host.hasPort ? ":" + host.port : "");
    problem = "the host \"" + shown + "\" is not an IPv6 address in brackets";
    return false;
  }
  if (host.fault != Url::Fault::kNone) {
    problem = "the host \"[" + host.host + "]" + host.afterBracket + "\" has \"" +
              host.afterBracket + "\" after its address";
    return false;
  }
  char bad = 0;
  if (!host.bracketed && !IsHostName(host.host, bad)) {
    problem = "the host name \"" + host.host + "\" holds a character a host name cannot hold (\"" +
              std::string(1, bad) + "\")";
    return false;
  }
  if (host.hasPort && host.PortNumber(0) == 0) {
    problem = "the port \"" + host.port + "\" in the host is not a number from 1 to 65535";
    return false;
  }
  field.host = host.bracketed ? "[" + host.host + "]" : host.host;
  field.port = host.port;
  return true;
}

}  // namespace vistrelon
