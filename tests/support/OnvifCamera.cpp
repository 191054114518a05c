/*
 * Starts the ONVIF test camera as a child process, behind an optional prefix such as a namespace's
 * exec words. It then reads the two lines the camera prints on start, its device address and then
 * its discovery port.
 */
#include "support/OnvifCamera.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "buildpaths/BuildPaths.h"

namespace testsupport {

namespace {
std::vector<std::string> CameraArgs(const std::vector<std::string>& options,
                                    const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(buildpaths::Onvifcam());
  argv.insert(argv.end(), options.begin(), options.end());
  // The default main stream address is added only when the caller's options do not name one.
  if (std::find(options.begin(), options.end(), "--main-uri") == options.end()) {
    argv.push_back("--main-uri");
    argv.push_back("rtsp://127.0.0.1:9/main");
  }
  return argv;
}
}  // namespace

OnvifCamera::OnvifCamera(const std::vector<std::string>& options,
                         const std::vector<std::string>& prefix)
    : process_(CameraArgs(options, prefix)) {
  std::string line;
  // Each line must arrive within 20 seconds and begin with its word; "device " is seven characters
  // and "discovery " is ten.
  if (process_.ReadLine(line, std::chrono::seconds(20)) && line.rfind("device ", 0) == 0)
    deviceAddress_ = line.substr(7);
  if (process_.ReadLine(line, std::chrono::seconds(20)) && line.rfind("discovery ", 0) == 0)
    discoveryPort_ = std::atoi(line.c_str() + 10);
  // If either line is missing or malformed, the constructor throws.
  if (deviceAddress_.empty() || discoveryPort_ <= 0)
    throw std::runtime_error("the ONVIF test camera did not start");
}

}  // namespace testsupport
