#include "shared/OnvifViewMove.h"

#include <stdexcept>

#include "data/camera/OnvifViewFields.h"
#include "data/engine/BoundStatements.h"
#include "net/OnvifRediscovery.h"
#include "net/OnvifSetup.h"
#include "net/WsDiscovery.h"
#include "services/Utilities.h"

namespace vistrelon {

bool ReadOnvifViewMove(const TCameraViewRec& view, const std::string& deviceAddress,
                       TCameraViewRec& moved, std::string& errorText) {
  // Guarded turns a throw inside the lambda into false with errorText; moved is assigned only at
  // the end, so it is untouched on any failure.
  return Guarded("ReadOnvifViewMove", errorText, [&] {
    OnvifSetup setup;
    std::string error;
    if (!setup.Read(deviceAddress, Trim(view.UserName), view.Password, error))
      throw std::runtime_error(error);
    // Another device at the address (a DHCP lease passed on) must not take the view over.
    if (!setup.Endpoint().empty() && !view.OnvifEndpoint.empty() &&
        !WsDiscovery::SameEndpoint(setup.Endpoint(), view.OnvifEndpoint))
      throw std::runtime_error("the device at " + deviceAddress + " is another device (" +
                               setup.Endpoint() + ")");
    // A copy of the view: only the stream-derived fields and OnvifAddress are replaced, and
    // everything else stays the view's.
    TCameraViewRec result = view;
    const auto& streams = setup.Streams();
    // When the device has no second stream, an empty URI is passed.
    if (!SetOnvifStreams(streams.Main().uri, streams.HasSecond() ? streams.Second().uri : "",
                         result, error))
      throw std::runtime_error(error);
    result.OnvifAddress = deviceAddress;
    moved = std::move(result);
  });
}

bool StoreOnvifViewMove(const TCameraViewRec& moved, std::string& errorText) {
  return Guarded("StoreOnvifViewMove", errorText, [&] {
    // Bound parameters follow the placeholders in order; ViewGUID selects the row.
    const auto rows = RunBound(
        "UPDATE \"CA_VIEW\" SET OnvifAddress = ?, HostName = ?, Port = ?, URLPath = ?, "
        "ExtraInfo = ?, Protocol = ?, SecondStream = ? WHERE ViewGUID = ?",
        {moved.OnvifAddress, moved.HostName, moved.Port, moved.URLPath, moved.ExtraInfo,
         NormalizedProtocol(moved.Protocol), moved.SecondStream, moved.ViewGUID});
    // Zero rows means the view was deleted in the meantime.
    if (rows != 1) throw std::runtime_error("the view " + moved.ViewGUID + " no longer exists");
  });
}

bool FindOnvifViewMove(const TCameraViewRec& view, const OnvifViewSearch& search,
                       OnvifViewMove& outcome, TCameraViewRec& moved, std::string& errorText) {
  // Set before Guarded, so any failure leaves the outcome at kNotFound.
  outcome = OnvifViewMove::kNotFound;
  return Guarded("FindOnvifViewMove", errorText, [&] {
    if (Trim(view.OnvifAddress).empty())
      throw std::runtime_error("the view \"" + view.Description + "\" is no ONVIF view");
    if (Trim(view.OnvifEndpoint).empty())
      throw std::runtime_error("the view \"" + view.Description +
                               "\" keeps no endpoint reference of its device");
    RediscoveryRequest request;
    request.endpoint = view.OnvifEndpoint;
    // A non-positive wait becomes one second.
    request.duration = std::chrono::seconds(search.seconds > 0 ? search.seconds : 1);
    request.multicast = search.multicast;
    request.unicastTargets = search.unicastTargets;
    bool found = false;
    std::string address, error;
    if (!OnvifRediscovery::Find(request, found, address, error)) throw std::runtime_error(error);
    // No answer within the wait returns success with kNotFound and leaves moved untouched.
    if (!found) return;
    // Addresses are compared trimmed, so surrounding blanks do not count as a move.
    if (Trim(address) == Trim(view.OnvifAddress)) {
      outcome = OnvifViewMove::kNotMoved;
      return;
    }
    if (!ReadOnvifViewMove(view, address, moved, error)) throw std::runtime_error(error);
    outcome = OnvifViewMove::kMoved;
  });
}

bool RediscoverOnvifView(TCameraViewRec& view, const OnvifViewSearch& search,
                         OnvifViewMove& outcome, std::string& errorText) {
  return Guarded("RediscoverOnvifView", errorText, [&] {
    TCameraViewRec moved;
    std::string error;
    if (!FindOnvifViewMove(view, search, outcome, moved, error)) throw std::runtime_error(error);
    // Only a move is stored; view stays unchanged for kNotMoved and kNotFound.
    if (outcome != OnvifViewMove::kMoved) return;
    if (!StoreOnvifViewMove(moved, error)) throw std::runtime_error(error);
    view = std::move(moved);
  });
}

bool MoveOnvifView(TCameraViewRec& view, const std::string& deviceAddress, std::string& errorText) {
  return Guarded("MoveOnvifView", errorText, [&] {
    TCameraViewRec moved;
    std::string error;
    // Short-circuit: the store runs only after a successful read, and error holds the text of
    // whichever step failed.
    if (!ReadOnvifViewMove(view, deviceAddress, moved, error) || !StoreOnvifViewMove(moved, error))
      throw std::runtime_error(error);
    view = std::move(moved);
  });
}

}  // namespace vistrelon
