/*
 * Turns the camera options of probe and record into what a connection needs. TakeCameraOption
 * consumes --user, --password-stdin and --no-reconnect from the argument list. ComposeCameraUrl
 * rebuilds the URL with those, reading one line of standard input for the password. SessionOptions
 * merges --no-reconnect into the stored session settings.
 */
#include "cli/CameraOptions.h"

#include <cctype>
#include <iostream>

#include "engine/source/FrameSourceFactory.h"
#include "net/HttpFunctions.h"
#include "services/Utilities.h"
#include "shared/SessionSettings.h"

namespace cli {

bool TakeCameraOption(const Args& args, std::size_t& i, CameraOptions& options) {
  const std::string& a = args[i];
  // --user as the last argument has no value, so it returns false, as for an unknown option.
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
  vistrelon::Url split;
  if (!vistrelon::Url::Split(url, split)) return false;
  // http, https or rtsp, each with its own default port.
  rtsp = vistrelon::SameText(split.scheme, "rtsp");
  return vistrelon::UrlPartsFrom(split, parts);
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
  // Without either option the URL comes back exactly as given; otherwise it is rebuilt from its
  // parts, with the port always written out.
  if (!options.userGiven && !options.passwordFromStdin) return true;
  if (options.userGiven) parts.userName = options.user;
  if (options.passwordFromStdin) {
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    parts.password = password;
  }
  vistrelon::Url composed;
  composed.scheme = rtsp ? "rtsp" : parts.secure ? "https" : "http";
  composed.hasUser = !parts.userName.empty() || !parts.password.empty();
  composed.user = parts.userName;
  // An empty first line gives no password, so the composed URL drops any password the given URL
  // held.
  composed.hasPassword = !parts.password.empty();
  composed.password = parts.password;
  composed.host = parts.host;
  composed.hasPort = true;
  composed.port = std::to_string(parts.port);
  composed.path = parts.urlPath;
  composed.query = parts.extraInfo;
  url = composed.Compose();
  return true;
}

vistrelon::CameraSession::Options SessionOptions(const CameraOptions& options) {
  vistrelon::CameraSession::Options o = vistrelon::LoadSessionOptions();
  // --no-reconnect can only turn reconnection off; it never turns on what the settings turned off.
  o.autoReconnect = o.autoReconnect && !options.noReconnect;
  return o;
}

}  // namespace cli
