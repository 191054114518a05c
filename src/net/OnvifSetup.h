// What adding a view of an ONVIF device needs, read in one go: the device's clock (so that the
// login works when it is off), information, endpoint reference, profiles and their stream
// addresses, and the choice of main and second stream.
#pragma once

#include <string>

#include "net/OnvifDevice.h"
#include "net/OnvifStreamChoice.h"

namespace vistrelon {

class OnvifSetup {
 public:
  // False with "<Operation> exception: ..." of the first step that failed; a profile without
  // a stream address is left out, not a failure.
  bool Read(const std::string& deviceAddress, const std::string& userName,
            const std::string& password, std::string& errorText);

  const OnvifDeviceInformation& Information() const { return information_; }
  // Empty when the device does not tell it.
  const std::string& Endpoint() const { return endpoint_; }
  const OnvifStreamChoice& Streams() const { return streams_; }
  // The profile pan/tilt/zoom commands go to: the main stream's when it has PTZ, else the
  // first that has; empty when none has.
  const std::string& PtzProfile() const { return ptzProfile_; }

 private:
  OnvifDeviceInformation information_;
  std::string endpoint_;
  OnvifStreamChoice streams_;
  std::string ptzProfile_;
};

}  // namespace vistrelon
