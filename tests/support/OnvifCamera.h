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
  // prefix runs it through another program (a network namespace's `ip netns exec NAME`).
  explicit OnvifCamera(const std::vector<std::string>& options = {},
                       const std::vector<std::string>& prefix = {});
  // http://ADDRESS:PORT/onvif/device_service (127.0.0.1 unless --bind says another)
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
