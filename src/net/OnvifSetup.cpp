/*
 * Reads everything a view needs from one device in a single pass: its information, its endpoint
 * reference, the stream of each profile, the chosen main stream and the profile to steer.
 */
#include "net/OnvifSetup.h"

namespace vistrelon {

bool OnvifSetup::Read(const std::string& deviceAddress, const std::string& userName,
                      const std::string& password, std::string& errorText) {
  *this = OnvifSetup();
  // The object is reset first, so a failed Read leaves no field of an earlier one.
  OnvifDevice device(deviceAddress, userName, password);
  if (!device.Connect(errorText) || !device.GetDeviceInformation(information_, errorText))
    return false;
  std::string ignored;
  // Optional for a device: without it the view cannot be found again after an address change.
  device.GetEndpointReference(endpoint_, ignored);
  std::vector<OnvifProfile> profiles;
  if (!device.GetProfiles(profiles, errorText)) return false;
  std::vector<OnvifStream> streams;
  // When no stream is chosen, only the last profile's error is reported.
  std::string lastError;
  for (const auto& p : profiles) {
    OnvifStream s{p.token, p.width, p.height, {}};
    if (!device.GetStreamUri(p.token, s.uri, lastError)) continue;
    streams.push_back(std::move(s));
  }
  if (!streams_.Choose(streams)) {
    errorText =
        lastError.empty() ? "GetStreamUri exception: no profile has a stream address" : lastError;
    return false;
  }
  for (const auto& p : profiles) {
    if (!p.hasPtz || device.PtzAddress().empty()) continue;
    // The main stream's profile wins if it has PTZ; otherwise the first profile with PTZ is kept.
    if (ptzProfile_.empty() || p.token == streams_.Main().profileToken) ptzProfile_ = p.token;
  }
  return true;
}

}  // namespace vistrelon
