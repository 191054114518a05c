// Finding an ONVIF device again by its endpoint reference after its address changed (a new
// address from DHCP): the endpoint reference stays when the address does not.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vistrelon {

struct RediscoveryRequest {
  std::string endpoint;  // the device's endpoint reference, as the view keeps it
  std::chrono::milliseconds duration{3000};
  bool multicast = true;
  // "IP[:PORT]" (port 3702 when none): each gets the probe directly, for networks where
  // multicast does not pass.
  std::vector<std::string> unicastTargets;
};

class OnvifRediscovery {
 public:
  // Probes and waits for the answer of the device with the endpoint reference, ignoring every
  // other device's. True with found set and its current device service address when it
  // answered within the duration; true with found false when it did not. False with
  // "Rediscover exception: ..." when no probe could be sent or no endpoint is given.
  static bool Find(const RediscoveryRequest& request, bool& found, std::string& address,
                   std::string& errorText);
};

}  // namespace vistrelon
