/*
 * Sends a WS-Discovery probe limited to one endpoint reference and reads the current device
 * service address of the device that answers.
 */
#include "net/OnvifRediscovery.h"

#include "net/WsDiscovery.h"
#include "services/Utilities.h"

namespace vistrelon {

bool OnvifRediscovery::Find(const RediscoveryRequest& request, bool& found, std::string& address,
                            std::string& errorText) {
  found = false;
  address.clear();
  // An endpoint of only spaces counts as unknown.
  if (Trim(request.endpoint).empty()) {
    errorText = "Rediscover exception: the device's endpoint reference is not known";
    return false;
  }
  DiscoveryRequest probe;
  probe.duration = request.duration;
  probe.multicast = request.multicast;
  probe.unicastTargets = request.unicastTargets;
  probe.endpoint = request.endpoint;
  std::vector<DiscoveredDevice> devices;
  std::string error;
  if (!WsDiscovery::Probe(probe, devices, error)) {
    errorText = "Rediscover exception: " + error;
    return false;
  }
  // The probe lists only the device asked for, and ends at its answer.
  for (const auto& d : devices) {
    // The first device whose endpoint matches gives the address. No match still returns true, with
    // found false.
    if (!WsDiscovery::SameEndpoint(d.endpoint, request.endpoint)) continue;
    found = true;
    address = d.address;
    break;
  }
  return true;
}

}  // namespace vistrelon
