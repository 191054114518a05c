/*
 * Builds camera command requests from a model's URL templates and sends them. Each Build function
 * picks a template and a parameter and hands them to FormatCommandURL. That function checks that
 * the template is a path on the camera and that the host is plain, then substitutes the
 * percent-encoded parameter. It splits the result at '?' into path and query and composes the URL
 * from host, port, path and query, carrying the login beside it. ParsePresetList turns a camera's
 * answer into sorted preset names, and SendWith runs one fetch with a fresh root handle for either
 * SendHTTPCommandURL overload.
 */
#include "net/CameraCommands.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include "net/HttpFunctions.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

const char* kHex = "0123456789ABCDEF";

// Each byte that is a blank, a control, non-ASCII or one of the listed characters becomes '%' plus
// two uppercase hex digits; a space (32) gives "%20", and byte 0xC3 gives "%C3".
std::string EncodeUnsendable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c <= 32 || c >= 127 || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A host as it may stand between "http://" and the port: nothing that would end the authority
// early or make part of it a login.
bool IsPlainHost(const std::string& host) {
  // An empty host has nothing to address.
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (c <= 32 || c >= 127 || c == '@' || c == '/' || c == '?' || c == '#' || c == '\\')
      return false;
  return true;
}

int PortNumber(const std::string& text) {
  // Blanks around the port are trimmed before it is read.
  return static_cast<int>(DecimalInRange(Trim(text), 5, 1, 65535, 80));
}

// Expands "%s" with the next argument and "%%" to '%'. Any other directive, a trailing '%', or
// more "%s" than arguments makes it fail. With the one argument "left", "/ptz?move=%s" gives
// "/ptz?move=left", while "/a?%s&%s" fails.
bool Format(const std::string& pattern, const std::vector<std::string>& args, std::string& out) {
  out.clear();
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 >= pattern.size()) return false;
    const char d = pattern[++i];
    if (d == '%') {
      out += '%';
    } else if (d == 's' && next < args.size()) {
      out += args[next++];
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsCommandPathTemplate(const std::string& commandTemplate, std::string& reason) {
  reason.clear();
  if (commandTemplate.empty())
    reason = "it is empty";
  else if (commandTemplate.front() != '/')
    reason = "it does not start with \"/\"";
  else if (commandTemplate.compare(0, 2, "//") == 0)
    reason = "it starts with \"//\"";
  else if (commandTemplate.find("://") != std::string::npos)
    reason = "it holds \"://\"";
  else if (std::any_of(commandTemplate.begin(), commandTemplate.end(),
                       [](unsigned char c) { return c < 32 || c == 127; }))
    reason = "it holds a control character";
  return reason.empty();
}

bool FormatCommandURL(const std::string& commandTemplate, const CameraCommandTarget& camera,
                      const std::string& parameter, CameraCommandRequest& request) {
  request = CameraCommandRequest{};
  std::string reason, target;
  // The pattern is 18 characters, so a template longer than 128 is refused.
  if (std::string("http://%s:%s@%s:%s").size() + commandTemplate.size() > 146) return false;
  if (!IsCommandPathTemplate(commandTemplate, reason)) return false;
  const std::string host = Trim(camera.hostName);
  if (!IsPlainHost(host)) return false;
  // The parameter is encoded before substitution, so it cannot add blanks or controls to the path.
  if (!Format(commandTemplate, {EncodeUnsendable(parameter)}, target)) return false;
  UrlParts parts;
  parts.host = host;
  parts.port = PortNumber(camera.port);
  // Everything from the first '?' on, '?' included, becomes the query; "/ptz?move=left" splits
  // into "/ptz" and "?move=left".
  const auto query = target.find('?');
  parts.urlPath = target.substr(0, query);
  if (query != std::string::npos) parts.extraInfo = target.substr(query);
  request.url = ComposeURL(parts);
  request.userName = camera.userName;
  request.password = camera.password;
  return true;
}

bool BuildCameraCommandURL(const CameraCommandTarget& camera, int code, const std::string& text,
                           long argument, CameraCommandRequest& url) {
  url = CameraCommandRequest{};
  auto pair = [&](const std::string& tmpl, const std::string& first, const std::string& second) {
    // When either option is blank the palette's text is sent. Otherwise argument 1 picks the first
    // option (right, up, in) and any other value picks the second.
    const std::string parameter =
        first.empty() || second.empty() ? text : (argument == 1 ? first : second);
    return FormatCommandURL(tmpl, camera, parameter, url);
  };
  switch (code) {
    case CC_MOVE: {
      // The sub-code must be 3..11 and indexes moveValues counting from home; "6" (MOVE_LEFT)
      // picks moveValues[3].
      const auto sub = static_cast<int>(DecimalInRange(Trim(text), 5, 0, 99999, 0));
      if (sub < MOVE_HOME || sub > MOVE_DOWNRIGHT) return false;
      return FormatCommandURL(camera.moveURL, camera, camera.moveValues[sub - MOVE_HOME], url);
    }
    case CC_PAN:
      return pair(camera.panURL, camera.panRight, camera.panLeft);
    case CC_TILT:
      return pair(camera.tiltURL, camera.tiltUp, camera.tiltDown);
    case CC_ZOOM:
      return pair(camera.zoomURL, camera.zoomIn, camera.zoomOut);
    case CC_RAW:
      // The raw text becomes the whole path after "/", still encoded and checked like any
      // template.
      return FormatCommandURL("/%s", camera, text, url);
    default:
      return false;
  }
}

bool BuildPresetListURL(const CameraCommandTarget& camera, CameraCommandRequest& url) {
  return FormatCommandURL(camera.getPresetsURL, camera, "", url);
}

bool BuildGotoPresetURL(const CameraCommandTarget& camera, const std::string& caption,
                        CameraCommandRequest& url) {
  std::string preset = caption;
  // Removes every '&', so "&Home" becomes "Home".
  preset.erase(std::remove(preset.begin(), preset.end(), '&'), preset.end());
  return FormatCommandURL(camera.gotoPresetURL, camera, preset, url);
}

char PresetDelimiter(const std::string& presetsDelimiter) {
  return presetsDelimiter.empty() ? '=' : presetsDelimiter[0];
}

std::vector<std::string> ParsePresetList(const std::string& response, char delimiter) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(response);
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::vector<std::string> presets;
  // Lines are read from last to first; the stable sort below keeps that order among names that
  // differ only in case.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const auto pos = it->find(delimiter);
    if (pos == std::string::npos) continue;
    const std::string name = Trim(it->substr(pos + 1));
    if (!name.empty()) presets.push_back(name);
  }
  // Case-insensitive order: "1=Door\r\n2=gate\r\nx" gives "Door", "gate", and "x" is dropped
  // because it has no delimiter.
  std::stable_sort(presets.begin(), presets.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) <
             std::tolower(static_cast<unsigned char>(y));
    });
  });
  return presets;
}

namespace {
template <typename FetchFunction>
bool SendWith(FetchFunction fetch, std::string& response, std::string& errorText) {
  response.clear();
  try {
    InternetHandle root;
    // A handle that cannot be opened is not an exception: the call succeeds with an empty
    // response.
    if (!OpenInternetHandle(root, "")) return true;
    // A failed fetch leaves no partial answer behind.
    if (!fetch(root)) response.clear();
    CloseInternetHandle(root);
    return true;
  } catch (const std::exception& e) {
    response.clear();
    errorText = std::string("SendHTTPCommandURL exception: ") + e.what();
    // Only an exception makes the send fail, with its message in errorText.
    return false;
  }
}
}  // namespace

bool SendHTTPCommandURL(const CameraCommandRequest& request, std::string& response,
                        std::string& errorText) {
  return SendWith(
      [&](const InternetHandle& root) {
        // Checked again here: whatever built the request, its login goes to its own host.
        UrlParts parts;
        // A URL with user information, or whose path does not start with '/', is not fetched and
        // yields an empty response.
        if (!SplitURL(request.url, parts) || !parts.userName.empty() || !parts.password.empty() ||
            parts.urlPath.empty() || parts.urlPath.front() != '/')
          return false;
        return FetchURLText(root, request.url, request.userName, request.password, response);
      },
      response, errorText);
}

bool SendHTTPCommandURL(const std::string& url, std::string& response, std::string& errorText) {
  // This overload passes no separate login; any login stays inside the URL.
  return SendWith([&](const InternetHandle& root) { return FetchURLText(root, url, response); },
                  response, errorText);
}

}  // namespace vistrelon
