/*
 * Reads the camera options shared by the tool's commands, rebuilds the camera URL when a user or
 * password is given apart from it, and derives the session options. TakeCameraOption takes one
 * option at args[i] and moves i past its value. ComposeCameraUrl checks the URL through
 * SplitCameraUrl, which runs rtsp URLs through the HTTP splitter. SessionOptions begins from the
 * stored session settings and can only turn reconnecting off.
 */
#include "cli/CameraOptions.h"

#include <cctype>
#include <iostream>

#include "engine/session/SessionSettings.h"
#include "engine/source/FrameSourceFactory.h"
#include "net/HttpFunctions.h"

namespace cli {

// Returns false for an option it does not know, and for "--user" given as the last argument, so
// the caller can report it.
bool TakeCameraOption(const Args& args, std::size_t& i, CameraOptions& options) {
  const std::string& a = args[i];
  if (a == "--user" && i + 1 < args.size()) {
    options.userGiven = true;
    options.user = args[++i];
    return true;
  }
  if (a == "--password-stdin") {
    options.passwordFromStdin = true;
    return true;
  }
  if (a == "--no-reconnect") {
    options.noReconnect = true;
    return true;
  }
  return false;
}

bool SplitCameraUrl(const std::string& url, vistrelon::UrlParts& parts, bool& rtsp) {
  rtsp = vistrelon::UrlScheme(url) == "rtsp";
  if (!rtsp) return vistrelon::SplitURL(url, parts);
  const std::string rest = url.substr(url.find("://"));
  vistrelon::UrlParts secure;
  if (!vistrelon::SplitURL("http" + rest, parts) || !vistrelon::SplitURL("https" + rest, secure))
    return false;
  // Without a port of its own the URL gets each scheme's default: 554 for rtsp.
  if (parts.port == 80 && secure.port == 443)
    parts.port = vistrelon::DefaultPort(vistrelon::StreamProtocol::kRtsp);
  return true;
}

bool ComposeCameraUrl(const CameraOptions& options, std::string& url, std::string& message) {
  vistrelon::UrlParts parts;
  bool rtsp = false;
  if (!SplitCameraUrl(options.url, parts, rtsp)) {
    message = "\"" + vistrelon::MaskUrlPassword(options.url) +
              "\": The constituent parts of the specified URL could not be determined.";
    return false;
  }
  url = options.url;
  // With neither a user nor a stdin password the URL is returned exactly as it was typed.
  if (!options.userGiven && !options.passwordFromStdin) return true;
  if (options.userGiven) parts.userName = options.user;
  if (options.passwordFromStdin) {
    std::string password;
    std::getline(std::cin, password);
    // Drops the carriage return of a line that ended in CRLF, so it does not become part of the
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    parts.password = password;
  }
  std::string host = parts.host;
  // An IPv6 host is put back in brackets so its colons are not read as the port separator.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  url = std::string(rtsp ? "rtsp://" : parts.secure ? "https://" : "http://");
  if (!parts.userName.empty() || !parts.password.empty()) {
    url += vistrelon::PercentEncode(parts.userName);
    if (!parts.password.empty()) url += ":" + vistrelon::PercentEncode(parts.password);
    url += "@";
  }
  // The port is always written out, even when it is the scheme's default.
  url += host + ":" + std::to_string(parts.port) + parts.urlPath + parts.extraInfo;
  return true;
}

vistrelon::CameraSession::Options SessionOptions(const CameraOptions& options) {
  vistrelon::CameraSession::Options o = vistrelon::LoadSessionOptions();
  o.autoReconnect = o.autoReconnect && !options.noReconnect;
  return o;
}

}  // namespace cli
