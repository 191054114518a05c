// The RTSP test camera (tools/rtspcam) on a free loopback port, for tests that need a real
// RTSP server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// False when the build has no RTSP test camera (GStreamer's RTSP server was not found).
bool HaveRtspCamera();

class RtspCamera {
 public:
  // Options as the camera takes them, for example {"--codec", "h265", "--size", "352x288"}.
  explicit RtspCamera(const std::vector<std::string>& options = {});
  int Port() const { return port_; }
  pid_t Pid() const { return process_.Pid(); }
  // rtsp://[credentials@]127.0.0.1:PORT/cam; credentials as they stand in the URL.
  std::string Url(const std::string& credentials = "") const;

 private:
  ChildProcess process_;
  int port_ = -1;
};

}  // namespace testsupport
