// The palette's pan/tilt/zoom commands for an ONVIF view, through the device's PTZ service:
// a step is a ContinuousMove followed by a Stop, so that a click moves the camera a little as
// the HTTP templates do. Not thread-safe: one camera command queue uses it, one command at a
// time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "net/OnvifDevice.h"

namespace vistrelon {

class OnvifPtz {
 public:
  OnvifPtz(std::string deviceAddress, std::string userName, std::string password,
           std::chrono::milliseconds step = std::chrono::milliseconds(400));

  // A palette command (the codes and move sub-codes of CameraCommands): moves, pan, tilt and
  // zoom steps, home. False with the reason; a raw HTTP command is refused.
  bool Command(int code, const std::string& text, long argument, std::string& errorText);
  // The device's presets, also kept for GotoPresetNamed.
  bool Presets(std::vector<OnvifPreset>& presets, std::string& errorText);
  // Goes to the preset of that name ("&" markers of a menu caption dropped) from the last list.
  bool GotoPresetNamed(const std::string& caption, std::string& errorText);

 private:
  // Connects once and finds the profile to steer: the largest with a PTZ configuration.
  bool Ready(std::string& errorText);
  bool Step(double pan, double tilt, double zoom, std::string& errorText);

  OnvifDevice device_;
  std::chrono::milliseconds step_;
  bool ready_ = false;
  std::string profile_;
  std::vector<OnvifPreset> presets_;
};

}  // namespace vistrelon
