#include "net/Url.h"

#include <cctype>

#include "services/Utilities.h"

namespace vistrelon {

namespace {

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsPortDigits(const std::string& port) {
  return !port.empty() && port.size() <= 5 &&
         port.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

StreamProtocol ProtocolFromText(const std::string& protocol) {
  return SameText(Trim(protocol), "rtsp") ? StreamProtocol::kRtsp : StreamProtocol::kHttp;
}

int DefaultPort(StreamProtocol protocol) {
  return protocol == StreamProtocol::kRtsp ? 554 : 80;
}

int DefaultPort(const std::string& scheme) {
  if (SameText(scheme, "http")) return 80;
  if (SameText(scheme, "https")) return 443;
  if (SameText(scheme, "rtsp")) return 554;
  return 0;
}

std::string PercentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string UrlScheme(const std::string& url) {
  const auto end = url.find("://");
  if (end == std::string::npos || end == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < end; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

bool Url::Split(const std::string& text, Url& url) {
  url = Url{};
  std::size_t authStart = 0;
  const auto schemeEnd = text.find("://");
  if (schemeEnd != std::string::npos) {
    url.scheme = text.substr(0, schemeEnd);
    authStart = schemeEnd + 3;
  }
  std::size_t authEnd = text.find_first_of("/?#", authStart);
  if (authEnd == std::string::npos) authEnd = text.size();
  std::string authority = text.substr(authStart, authEnd - authStart);
  std::size_t pathEnd = text.find('?', authEnd);
  if (pathEnd == std::string::npos) pathEnd = text.size();
  url.path = text.substr(authEnd, pathEnd - authEnd);
  url.query = text.substr(pathEnd);

  // The last "@": a password may hold "@" where it was typed unencoded.
  const auto at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userInfo = authority.substr(0, at);
    authority.erase(0, at + 1);
    const auto colon = userInfo.find(':');
    url.hasUser = true;
    url.user = PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos) {
      url.hasPassword = true;
      url.password = PercentDecode(userInfo.substr(colon + 1));
    }
  }

  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) {
      url.host = authority;
      url.fault = Fault::kNoClosingBracket;
      return false;
    }
    url.bracketed = true;
    url.host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        url.afterBracket = rest;
        url.fault = Fault::kTextAfterBracket;
        return false;
      }
      url.hasPort = true;
      url.port = rest.substr(1);
    }
    return true;
  }
  const auto colon = authority.rfind(':');
  url.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    url.hasPort = true;
    url.port = authority.substr(colon + 1);
  }
  return true;
}

std::string Url::HostForUrl() const {
  const bool bare = host.find(':') != std::string::npos && (host.empty() || host.front() != '[');
  return bracketed || bare ? "[" + host + "]" : host;
}

std::string Url::Compose() const {
  // Piece by piece: GCC 12 warns falsely (-Wrestrict) about a one-character literal put in
  // front of a temporary.
  std::string out;
  if (!scheme.empty()) {
    out += scheme;
    out += "://";
  }
  if (hasUser) {
    out += PercentEncode(user);
    if (hasPassword) {
      out += ':';
      out += PercentEncode(password);
    }
    out += '@';
  }
  out += HostForUrl();
  if (hasPort) {
    out += ':';
    out += port;
  }
  out += path;
  out += query;
  return out;
}

int Url::PortNumber(int fallback) const {
  if (!hasPort || port.empty()) return fallback;
  return static_cast<int>(DecimalInRange(port, 5, 1, 65535, 0));
}

bool Url::IsPlainAuthority() const {
  if (hasUser) return false;
  // Unbracketed, a ":" belongs between host and port only once.
  if (!bracketed && host.find(':') != std::string::npos) return false;
  return !hasPort || IsPortDigits(port);
}

std::string MaskUrlPassword(const std::string& url) {
  const auto scheme = url.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  // The password starts after the first ":" of the user information; a user name never holds
  // "/", "?", "#" or "@".
  const auto colon = url.find_first_of(":/?#@", start);
  if (colon == std::string::npos || url[colon] != ':') return url;
  const auto lastAt = url.rfind('@');
  if (lastAt == std::string::npos || lastAt < colon) return url;
  Url parts;
  const bool split = Url::Split(url, parts);
  if (!parts.hasUser) {
    // No "@" before the path: a readable host and port mean there is no login, and an "@"
    // further on belongs to the path or query. Otherwise the password itself holds "/", "?"
    // or "#", and runs to the last "@".
    if (split && parts.IsPlainAuthority()) return url;
  }
  return url.substr(0, colon + 1) + "*****" + url.substr(lastAt);
}

}  // namespace vistrelon
