/*
 * Turns the raw strings of the "Web" section into a WebSettings and checks each one.
 * ReadWebSettings resets to defaults, parses Listen through ParseListen, then checks the
 * certificate pair and the conversion limit. It stops at the first bad value and gives that
 * value's reason.
 */
#include "web/WebSettings.h"

#include <cctype>
#include <cstdlib>

#include "services/AppSettings.h"
#include "services/IniFile.h"
#include "services/SettingsTable.h"
#include "services/Utilities.h"

namespace vistrelon::web {

namespace {

bool ParsePort(const std::string& text, int& port) {
  // Only one to five digits are allowed, so signs, spaces and hex are refused before atoi; "99999"
  // passes here and fails the range check.
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  port = std::atoi(text.c_str());
  // 0: a free port the system chooses (the recorder says which).
  return port >= 0 && port <= 65535;
}

bool HostCharacters(const std::string& host) {
  // Only letters, digits and . - : % _ are allowed. An empty host passes, which is how ":8443"
  // means every interface.
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
        c != '%' && c != '_')
      return false;
  return true;
}

}  // namespace

bool ParseListen(const std::string& raw, WebSettings& settings, std::string& reason) {
  const std::string text = Trim(raw);
  if (AsciiUpper(text) == "OFF") {
    settings.enabled = false;
    return true;
  }
  const std::string expected =
      "\"" + text + "\" is no address to listen on: write :PORT, HOST:PORT, [IPv6]:PORT or off";
  std::string host, port;
  // "[::1]:8443" gives host "::1" and port "8443"; a missing "]", no ":" right after it, or "[]"
  // is refused.
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      reason = expected;
      return false;
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    if (host.empty()) {
      reason = expected;
      return false;
    }
  } else {
    const auto colon = text.rfind(':');
    // Outside brackets exactly one colon is allowed, so a bare IPv6 address such as "::1:80" is
    // refused and must be bracketed.
    if (colon == std::string::npos || text.find(':') != colon) {
      reason = expected;
      return false;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (!ParsePort(port, settings.port) || !HostCharacters(host) || host.size() > 253) {
    reason = expected;
    return false;
  }
  settings.enabled = true;
  settings.host = host;
  return true;
}

bool ReadWebSettings(WebSettings& settings, std::string& reason) {
  settings = {};
  const std::string listen = Trim(ReadSettingsFile(setting::kWebListen));
  // An empty or missing Listen falls back to the setting's default.
  if (!ParseListen(listen.empty() ? setting::kWebListen.defaultValue : listen, settings, reason)) {
    reason = "Web/Listen: " + reason;
    return false;
  }
  settings.certificate = Trim(ReadSettingsFile(setting::kWebCertificate));
  settings.key = Trim(ReadSettingsFile(setting::kWebKey));
  if (settings.certificate.empty() != settings.key.empty()) {
    reason =
        "Web/Certificate and Web/Key name the certificate and its key together: give both "
        "or neither";
    return false;
  }
  const std::string conversions = Trim(ReadSettingsFile(setting::kWebMaxConversions));
  if (!conversions.empty()) {
    char* end = nullptr;
    const long n = std::strtol(conversions.c_str(), &end, 10);
    // end must reach the end of the string, so "3x" is refused; trimming has already removed
    // surrounding spaces.
    if (!end || *end || n < 1 || n > 16) {
      reason = "Web/MaxConversions: \"" + conversions + "\" is no number from 1 to 16";
      return false;
    }
    settings.maxConversions = static_cast<int>(n);
  }
  return true;
}

}  // namespace vistrelon::web
