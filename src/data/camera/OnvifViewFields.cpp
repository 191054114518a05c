/*
 * Maps what an ONVIF device reported onto view records: its stream addresses are split into
 * connection fields, a description is picked from its names, and the views are searched for one
 * that already shows the device.
 */
#include "data/camera/OnvifViewFields.h"

#include "net/OnvifUrl.h"
#include "services/TextEncoding.h"
#include "services/Utilities.h"

namespace vistrelon {

bool SetOnvifStreams(const std::string& mainUri, const std::string& secondUri, TCameraViewRec& view,
                     std::string& errorText) {
  OnvifUrl main;
  // Both addresses are checked before any field of view is written, so a false return leaves the
  // view as it was.
  if (!OnvifUrl::Split(mainUri, main) || main.scheme != "rtsp") {
    errorText = "the device's stream address \"" + mainUri + "\" is not an rtsp URL";
    return false;
  }
  std::string second;
  if (!secondUri.empty()) {
    OnvifUrl parts;
    if (!OnvifUrl::Split(secondUri, parts) || parts.scheme != "rtsp") {
      errorText = "the device's second stream address \"" + secondUri + "\" is not an rtsp URL";
      return false;
    }
    second = parts.Compose();
  }
  view.HostName = main.host;
  view.Port = std::to_string(main.port);
  view.Protocol = kProtocolRtsp;
  // The split is at the first '?', and ExtraInfo keeps it, so "/live/ch1?sub=1" gives URLPath
  // "/live/ch1" and ExtraInfo "?sub=1".
  const auto query = main.pathAndQuery.find('?');
  view.URLPath = main.pathAndQuery.substr(0, query);
  view.ExtraInfo = query == std::string::npos ? "" : main.pathAndQuery.substr(query);
  view.SecondStream = second;
  return true;
}

std::string OnvifViewDescription(const std::string& name, const std::string& maker,
                                 const std::string& model, const std::string& host) {
  std::string text = Trim(name);
  // Maker and model are joined and then trimmed, so two blank values give an empty text and the
  // host is used.
  if (text.empty()) text = Trim(Trim(maker) + " " + Trim(model));
  if (text.empty()) text = host;
  // Cut on a character, not inside one.
  while (Utf8Length(text) > 50) {
    // Each pass drops the last character: end steps back over continuation bytes (10xxxxxx) to the
    // lead byte, so for a text ending in the two-byte é both bytes go.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
  }
  return text;
}

int ViewOfOnvifDevice(const std::vector<TCameraViewRec>& views, const std::string& endpoint,
                      const std::string& address) {
  // The endpoint reference outlives an address change (DHCP); the address is the fallback for
  // views added by hand or devices that state no reference.
  const std::string wantedEndpoint = Trim(endpoint);
  const std::string wantedAddress = Trim(address);
  // Every view is tried by endpoint before any is tried by address, so an endpoint match later in
  // the list wins over an earlier address match.
  for (const std::string* field : {&wantedEndpoint, &wantedAddress}) {
    if (field->empty()) continue;
    for (std::size_t i = 0; i < views.size(); ++i) {
      const std::string& have =
          field == &wantedEndpoint ? views[i].OnvifEndpoint : views[i].OnvifAddress;
      if (SameText(Trim(have), *field)) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace vistrelon
