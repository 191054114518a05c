/*
 * Turns palette commands into ONVIF PTZ calls on one OnvifDevice. Ready connects once and picks
 * the profile to steer, and every command goes through it. Pan, tilt, zoom and the eight moves are
 * short steps: a ContinuousMove, a sleep of step_ and a Stop. Presets keeps the last list, which
 * GotoPresetNamed then searches by caption.
 */
#include "net/OnvifPtz.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "net/CameraCommands.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {
// The step velocity is half the device's full speed.
constexpr double kSpeed = 0.5;
}

OnvifPtz::OnvifPtz(std::string deviceAddress, std::string userName, std::string password,
                   std::chrono::milliseconds step)
    : device_(std::move(deviceAddress), std::move(userName), std::move(password)), step_(step) {}

bool OnvifPtz::Ready(std::string& errorText) {
  if (ready_) return true;
  std::vector<OnvifProfile> profiles;
  if (!device_.Connect(errorText) || !device_.GetProfiles(profiles, errorText)) return false;
  const OnvifProfile* best = nullptr;
  // The strict greater-than keeps the first of profiles with equal area; profiles without PTZ are
  // never chosen.
  for (const auto& p : profiles)
    if (p.hasPtz && (!best || p.width * p.height > best->width * best->height)) best = &p;
  // ready_ stays false on failure, so the next command connects again.
  if (!best || device_.PtzAddress().empty()) {
    errorText = "ContinuousMove exception: the device has no pan/tilt/zoom service";
    return false;
  }
  profile_ = best->token;
  ready_ = true;
  return true;
}

bool OnvifPtz::Step(double pan, double tilt, double zoom, std::string& errorText) {
  // When the move fails, no Stop is sent.
  if (!Ready(errorText) || !device_.ContinuousMove(profile_, pan, tilt, zoom, errorText))
    return false;
  // The calling thread is blocked for the whole step.
  std::this_thread::sleep_for(step_);
  return device_.Stop(profile_, errorText);
}

bool OnvifPtz::Command(int code, const std::string& text, long argument, std::string& errorText) {
  // Only an argument of 1 means the positive direction; 0, 2 or -1 all mean the negative one.
  const double sign = argument == 1 ? 1.0 : -1.0;
  switch (code) {
    case CC_PAN:
      return Step(sign * kSpeed, 0, 0, errorText);
    case CC_TILT:
      return Step(0, sign * kSpeed, 0, errorText);
    case CC_ZOOM:
      return Step(0, 0, sign * kSpeed, errorText);
    case CC_MOVE: {
      const std::string t = Trim(text);
      // The sub-code is read only from one to five digits after trimming, so " 12 " gives 12.
      // Signs, letters or longer text give 0, which matches no move unless 0 is a move code.
      const int sub = !t.empty() && t.size() < 6 && std::all_of(t.begin(), t.end(), ::isdigit)
                          ? std::stoi(t)
                          : 0;
      struct Direction {
        int code;
        double pan, tilt;
      } const directions[] = {
          {MOVE_UP, 0, 1},         {MOVE_DOWN, 0, -1},      {MOVE_LEFT, -1, 0},
          {MOVE_RIGHT, 1, 0},      {MOVE_UPLEFT, -1, 1},    {MOVE_UPRIGHT, 1, 1},
          {MOVE_DOWNLEFT, -1, -1}, {MOVE_DOWNRIGHT, 1, -1},
      };
      // Home is checked before the direction table and goes to the device's home position without
      // a step.
      if (sub == MOVE_HOME)
        return Ready(errorText) && device_.GotoHomePosition(profile_, errorText);
      for (const auto& d : directions)
        if (d.code == sub) return Step(d.pan * kSpeed, d.tilt * kSpeed, 0, errorText);
      errorText = "ContinuousMove exception: there is no move " + t;
      return false;
    }
    default:
      errorText = "an ONVIF camera takes no raw HTTP command";
      return false;
  }
}

// presets_ is replaced only on success, so a failed call keeps the previous list.
bool OnvifPtz::Presets(std::vector<OnvifPreset>& presets, std::string& errorText) {
  presets.clear();
  if (!Ready(errorText) || !device_.GetPresets(profile_, presets, errorText)) return false;
  presets_ = presets;
  return true;
}

bool OnvifPtz::GotoPresetNamed(const std::string& caption, std::string& errorText) {
  std::string name = caption;
  // Every "&" is removed and the name is trimmed, so "&Home " matches a preset named "Home".
  name.erase(std::remove(name.begin(), name.end(), '&'), name.end());
  name = Trim(name);
  // A preset without a name is matched by its token, and the first match wins. Before any Presets
  // call the list is empty, so this always fails.
  for (const auto& p : presets_)
    if (Trim(p.name.empty() ? p.token : p.name) == name)
      return Ready(errorText) && device_.GotoPreset(profile_, p.token, errorText);
  errorText = "GotoPreset exception: there is no preset \"" + name + "\"";
  return false;
}

}  // namespace vistrelon
