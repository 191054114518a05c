// An ONVIF view whose camera moved to another address (a new address from DHCP): the device is
// found again by the endpoint reference the view keeps, its streams are read again at its new
// address with the view's login, and the view's address columns are rewritten.
//
// Finding and reading take seconds on the network and touch no database, so a window or the
// recorder runs FindOnvifViewMove on a worker thread and StoreOnvifViewMove where its database
// work runs; RediscoverOnvifView and MoveOnvifView do both in one call.
#pragma once

#include <string>
#include <vector>

#include "data/camera/CameraDb.h"

namespace vistrelon {

enum class OnvifViewMove {
  kMoved,     // found at another device service address, with the view's new addresses
  kNotMoved,  // found at the address the view has; nothing to change
  kNotFound,  // no answer of the device within the time; nothing to change
};

struct OnvifViewSearch {
  int seconds = 3;  // how long to wait for the device's answer at most
  bool multicast = true;
  // "IP[:PORT]" (port 3702 when none): each gets the probe directly, for networks where
  // multicast does not pass.
  std::vector<std::string> unicastTargets;
};

// Probes for the device of the ONVIF view (answers of other devices are ignored) and, when it
// answers at another address, reads its streams there (ReadOnvifViewMove) into moved. No
// database work. "FindOnvifViewMove exception: ..." when the view is no ONVIF view or keeps
// no endpoint reference, no probe could be sent, or the device could not be read.
bool FindOnvifViewMove(const TCameraViewRec& view, const OnvifViewSearch& search,
                       OnvifViewMove& outcome, TCameraViewRec& moved, std::string& errorText);

// The view as it is at deviceAddress: the device's streams read there with the view's login,
// when the device has the view's endpoint reference (or tells none), give the view's ONVIF
// address, host, port, path, extra info, protocol and second stream; every other field is the
// view's. No database work. "ReadOnvifViewMove exception: ..." when the device cannot be read,
// is another device or states no usable stream.
bool ReadOnvifViewMove(const TCameraViewRec& view, const std::string& deviceAddress,
                       TCameraViewRec& moved, std::string& errorText);

// Stores the moved view's ONVIF address, host, port, path, extra info, protocol and second
// stream in one update; no other column changes. "StoreOnvifViewMove exception: ..." also when
// the view no longer exists.
bool StoreOnvifViewMove(const TCameraViewRec& moved, std::string& errorText);

// FindOnvifViewMove, then StoreOnvifViewMove when it moved; view then holds what was stored.
// "RediscoverOnvifView exception: " + the failed step's text.
bool RediscoverOnvifView(TCameraViewRec& view, const OnvifViewSearch& search,
                         OnvifViewMove& outcome, std::string& errorText);

// ReadOnvifViewMove, then StoreOnvifViewMove; view then holds what was stored.
// "MoveOnvifView exception: " + the failed step's text.
bool MoveOnvifView(TCameraViewRec& view, const std::string& deviceAddress, std::string& errorText);

}  // namespace vistrelon
