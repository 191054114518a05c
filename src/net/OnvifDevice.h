// An ONVIF device reached at its device service address: its clock, information, services,
// media profiles with their stream and snapshot addresses, and pan/tilt/zoom. Every operation
// returns false with "<Operation> exception: <what went wrong in words>".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "net/SoapClient.h"

namespace vistrelon {

struct OnvifDeviceInformation {
  std::string manufacturer;
  std::string model;
  std::string firmwareVersion;
  std::string serialNumber;
};

struct OnvifProfile {
  std::string token;
  std::string name;
  int width = 0;  // of its video encoder; 0 when it has none
  int height = 0;
  bool hasPtz = false;
};

struct OnvifPreset {
  std::string token;
  std::string name;
};

class OnvifDevice {
 public:
  OnvifDevice(std::string deviceAddress, std::string userName, std::string password);

  void SetTimeLimit(std::chrono::milliseconds limit) { client_.SetTimeLimit(limit); }

  // Reads the clock (no login needed), then the service addresses with the login: the first
  // call that tells a wrong password, a device that is not ONVIF, or one without media service.
  bool Connect(std::string& errorText);

  // The camera's clock minus ours, applied to every later login.
  bool GetSystemDateAndTime(std::string& errorText);
  bool GetDeviceInformation(OnvifDeviceInformation& info, std::string& errorText);
  // The device's endpoint reference ("urn:uuid:..."), which stays when its address changes.
  bool GetEndpointReference(std::string& endpoint, std::string& errorText);
  // The media and PTZ service addresses (GetCapabilities, or GetServices for a device that
  // has only that).
  bool GetCapabilities(std::string& errorText);

  bool GetProfiles(std::vector<OnvifProfile>& profiles, std::string& errorText);
  // The RTSP address of the profile's stream, as the device states it.
  bool GetStreamUri(const std::string& profileToken, std::string& uri, std::string& errorText);
  bool GetSnapshotUri(const std::string& profileToken, std::string& uri, std::string& errorText);

  // Velocities in -1..1 (clamped); a move lasts until Stop.
  bool ContinuousMove(const std::string& profileToken, double panSpeed, double tiltSpeed,
                      double zoomSpeed, std::string& errorText);
  bool Stop(const std::string& profileToken, std::string& errorText);
  bool GotoHomePosition(const std::string& profileToken, std::string& errorText);
  bool GetPresets(const std::string& profileToken, std::vector<OnvifPreset>& presets,
                  std::string& errorText);
  bool GotoPreset(const std::string& profileToken, const std::string& presetToken,
                  std::string& errorText);
  // Stores the position as the named preset (presetToken given: overwrites that one);
  // presetToken gets the token the device gave it.
  bool SetPreset(const std::string& profileToken, const std::string& presetName,
                 std::string& presetToken, std::string& errorText);

  const std::string& DeviceAddress() const { return deviceAddress_; }
  const std::string& MediaAddress() const { return mediaAddress_; }
  const std::string& PtzAddress() const { return ptzAddress_; }
  std::chrono::seconds ClockOffset() const { return client_.ClockOffset(); }

 private:
  bool Call(const char* operation, const std::string& address, const std::string& service,
            const std::string& body, bool withLogin, SoapAnswer& answer,
            std::string& errorText) const;
  bool NeedMedia(const char* operation, std::string& errorText);
  bool NeedPtz(const char* operation, std::string& errorText);

  std::string deviceAddress_;
  std::string mediaAddress_;
  std::string ptzAddress_;
  bool servicesRead_ = false;
  SoapClient client_;
};

}  // namespace vistrelon
