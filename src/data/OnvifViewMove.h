// An ONVIF view whose camera moved to another address (a new address from DHCP): the device is
// found again by the endpoint reference the view keeps, its streams are read again at its new
// address with the view's login, and the view's address columns are rewritten.
#pragma once

#include <string>
#include <vector>

#include "data/CameraDb.h"

namespace vistrelon {

enum class OnvifViewMove {
  kMoved,     // found at another device service address; the view now has the new addresses
  kNotMoved,  // found at the address the view has; nothing changed
  kNotFound,  // no answer of the device within the time; nothing changed
};

struct OnvifViewSearch {
  int seconds = 3;  // how long to wait for the device's answer at most
  bool multicast = true;
  // "IP[:PORT]" (port 3702 when none): each gets the probe directly, for networks where
  // multicast does not pass.
  std::vector<std::string> unicastTargets;
};

// Looks for the device of the ONVIF view and, when it answers at another address, moves the
// view there (MoveOnvifView); view then holds what was stored. Answers of other devices are
// ignored. "RediscoverOnvifView exception: ..." when the view is no ONVIF view or has no
// endpoint reference, no probe could be sent, or the move failed.
bool RediscoverOnvifView(TCameraViewRec& view, const OnvifViewSearch& search,
                         OnvifViewMove& outcome, std::string& errorText);

// Reads the device's streams at deviceAddress with the view's login and, when the device there
// has the view's endpoint reference (or does not tell one), stores in one update the view's
// ONVIF address, host, port, path, extra info, protocol and second stream; every other column
// is kept. view then holds what was stored. "MoveOnvifView exception: ..." when the device
// cannot be read, is another device, states no usable stream, or the view no longer exists.
bool MoveOnvifView(TCameraViewRec& view, const std::string& deviceAddress, std::string& errorText);

}  // namespace vistrelon
