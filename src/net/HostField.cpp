#include "net/HostField.h"

#include <algorithm>
#include <cctype>

#include "net/HttpFunctions.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

bool IsDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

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
  std::string rest = Trim(text);
  const auto schemeEnd = rest.find("://");
  if (schemeEnd != std::string::npos) {
    const std::string scheme = rest.substr(0, schemeEnd);
    if (SameText(scheme, "http")) {
      field.protocol = "http";
    } else if (SameText(scheme, "rtsp")) {
      field.protocol = "rtsp";
    } else {
      problem = "the host names the protocol \"" + scheme + "\"; only http and rtsp are known";
      return false;
    }
    rest.erase(0, schemeEnd + 3);
  }
  const auto authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  std::string authority = rest.substr(0, authorityEnd);
  const std::string tail = rest.substr(authorityEnd);
  const auto queryAt = std::min(tail.find('?'), tail.size());
  field.path = tail.substr(0, queryAt);
  field.query = tail.substr(queryAt);
  // Slashes alone name no path ("cam/", "cam//").
  if (field.path.find_first_not_of('/') == std::string::npos) field.path.clear();
  if (field.query == "?") field.query.clear();

  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userInfo = authority.substr(0, at);
    authority.erase(0, at + 1);
    const auto colon = userInfo.find(':');
    field.hasUser = true;
    field.user = PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos) {
      field.hasPassword = true;
      field.password = PercentDecode(userInfo.substr(colon + 1));
    }
  }

  std::string host = Trim(authority);
  std::string port;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos || !IsIpv6(host.substr(1, close - 1))) {
      problem = "the host \"" + authority + "\" is not an IPv6 address in brackets";
      return false;
    }
    const std::string after = host.substr(close + 1);
    host.resize(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        problem = "the host \"" + authority + "\" has \"" + after + "\" after its address";
        return false;
      }
      port = after.substr(1);
      if (port.empty()) port = "-";
    }
  } else {
    const auto colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon + 1);
      host.resize(colon);
      if (port.empty()) port = "-";
    }
    char bad = 0;
    if (!IsHostName(host, bad)) {
      problem = "the host name \"" + host + "\" holds a character a host name cannot hold (\"" +
                std::string(1, bad) + "\")";
      return false;
    }
  }
  if (!port.empty() &&
      (!IsDigits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535)) {
    problem = "the port \"" + (port == "-" ? std::string() : port) +
              "\" in the host is not a number from 1 to 65535";
    return false;
  }
  field.host = host;
  field.port = port;
  return true;
}

}  // namespace vistrelon
