// The ONVIF test camera (tools/onvifcam) on free loopback ports, optionally with the RTSP test
// cameras its stream addresses point at.
#pragma once

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

class OnvifCamera {
 public:
  // Options as the camera takes them; "--main-uri" defaults to an address nothing serves.
  explicit OnvifCamera(const std::vector<std::string>& options = {});
  // http://127.0.0.1:PORT/onvif/device_service
  const std::string& DeviceAddress() const { return deviceAddress_; }
  int DiscoveryPort() const { return discoveryPort_; }
  // The next line the camera prints (its pan/tilt/zoom commands); false after the time limit.
  bool NextLine(std::string& line) { return process_.ReadLine(line, std::chrono::seconds(20)); }

 private:
  ChildProcess process_;
  std::string deviceAddress_;
  int discoveryPort_ = -1;
};

}  // namespace testsupport
