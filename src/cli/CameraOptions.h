// What probe and record take about the camera besides its URL: the login, and whether a
// dropped camera is tried again; and what both print about drops.
#pragma once

#include <string>

#include "cli/Commands.h"
#include "engine/session/CameraSession.h"
#include "net/HttpFunctions.h"

namespace cli {

struct CameraOptions {
  std::string url;
  bool userGiven = false;
  std::string user;
  bool passwordFromStdin = false;
  bool noReconnect = false;
};

// Takes the option at args[i] when it is one of --user NAME, --password-stdin and
// --no-reconnect (advancing i past its value); false when it is none of them.
bool TakeCameraOption(const Args& args, std::size_t& i, CameraOptions& options);

// The URL to connect to: the given one with --user and the password from standard input (its
// first line) in place of what the URL held. False, with the message, when the URL cannot be
// split.
bool ComposeCameraUrl(const CameraOptions& options, std::string& url, std::string& message);

// Splits an http, https or rtsp camera URL (rtsp has the http form with port 554 by default).
bool SplitCameraUrl(const std::string& url, vistrelon::UrlParts& parts, bool& rtsp);

// The session's options from the settings file and --no-reconnect.
vistrelon::CameraSession::Options SessionOptions(const CameraOptions& options);

}  // namespace cli
