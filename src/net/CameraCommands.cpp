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

std::string EncodeAll(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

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

bool FormatCommandURL(const std::string& tail, const CameraCommandTarget& camera,
                      const std::string& parameter, std::string& url) {
  const std::string pattern = "http://%s:%s@%s:%s" + tail;
  url.clear();
  if (pattern.size() > 146) return false;
  if (Format(pattern,
             {EncodeAll(camera.userName), EncodeAll(camera.password), camera.hostName, camera.port,
              EncodeUnsendable(parameter)},
             url))
    return true;
  url.clear();
  return false;
}

bool BuildCameraCommandURL(const CameraCommandTarget& camera, int code, const std::string& text,
                           long argument, std::string& url) {
  url.clear();
  auto pair = [&](const std::string& tmpl, const std::string& first, const std::string& second) {
    const std::string parameter =
        first.empty() || second.empty() ? text : (argument == 1 ? first : second);
    return FormatCommandURL(tmpl, camera, parameter, url);
  };
  switch (code) {
    case CC_MOVE: {
      int sub = 0;
      const std::string t = Trim(text);
      if (!t.empty() && std::all_of(t.begin(), t.end(), ::isdigit) && t.size() < 6)
        sub = std::stoi(t);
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
      return FormatCommandURL("/%s", camera, text, url);
    default:
      return false;
  }
}

bool BuildPresetListURL(const CameraCommandTarget& camera, std::string& url) {
  return FormatCommandURL(camera.getPresetsURL, camera, "", url);
}

bool BuildGotoPresetURL(const CameraCommandTarget& camera, const std::string& caption,
                        std::string& url) {
  std::string preset = caption;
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
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const auto pos = it->find(delimiter);
    if (pos == std::string::npos) continue;
    const std::string name = Trim(it->substr(pos + 1));
    if (!name.empty()) presets.push_back(name);
  }
  std::stable_sort(presets.begin(), presets.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) <
             std::tolower(static_cast<unsigned char>(y));
    });
  });
  return presets;
}

bool SendHTTPCommandURL(const std::string& url, std::string& response, std::string& errorText) {
  response.clear();
  try {
    InternetHandle root;
    if (!OpenInternetHandle(root, "")) return true;
    if (!FetchURLText(root, url, response)) response.clear();
    CloseInternetHandle(root);
    return true;
  } catch (const std::exception& e) {
    response.clear();
    errorText = std::string("SendHTTPCommandURL exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
