/*
 * Starts the RTSP test camera with port 0 so that it picks a free port itself, then learns that
 * port from the first line it prints.
 */
#include "support/RtspCamera.h"

#include <cstdlib>
#include <stdexcept>

#include "buildpaths/BuildPaths.h"

namespace testsupport {

namespace {
std::vector<std::string> CameraArgs(const std::vector<std::string>& options) {
#ifdef VISTRELON_HAVE_RTSPCAM
  std::vector<std::string> argv = {buildpaths::Rtspcam(), "--port", "0"};
#else
  // When the build has no camera, the program run is "false", which prints nothing, so the
  // constructor throws.
  std::vector<std::string> argv = {"false"};
#endif
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}
}  // namespace

bool HaveRtspCamera() {
#ifdef VISTRELON_HAVE_RTSPCAM
  return true;
#else
  return false;
#endif
}

RtspCamera::RtspCamera(const std::vector<std::string>& options) : process_(CameraArgs(options)) {
  std::string line;
  // The line must arrive within 20 seconds; "listening on " is thirteen characters, and the port
  // number follows it.
  if (process_.ReadLine(line, std::chrono::seconds(20)) && line.rfind("listening on ", 0) == 0)
    port_ = std::atoi(line.c_str() + 13);
  if (port_ <= 0) throw std::runtime_error("the RTSP test camera did not start");
}

std::string RtspCamera::Url(const std::string& credentials) const {
  // Credentials are inserted exactly as given, before the "@".
  return "rtsp://" + (credentials.empty() ? "" : credentials + "@") +
         "127.0.0.1:" + std::to_string(port_) + "/cam";
}

}  // namespace testsupport
