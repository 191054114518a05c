/*
 * Wraps each ONVIF operation as one SOAP call through client_, turning the answer into fields or
 * members and every failure into "<Operation> exception: ...". Connect reads the clock first,
 * without a login, so that the offset it stores is in place for the logged-in calls after it; it
 * then reads the media and PTZ service addresses. Media and PTZ operations go through NeedMedia or
 * NeedPtz, which read those addresses on first use and keep them in mediaAddress_ and ptzAddress_,
 * guarded by servicesRead_. Token arguments are escaped with XmlEscape before they go into a body.
 */
#include "net/OnvifDevice.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "net/UsernameToken.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

constexpr const char* kDeviceNs = "http://www.onvif.org/ver10/device/wsdl";
constexpr const char* kMediaNs = "http://www.onvif.org/ver10/media/wsdl";
constexpr const char* kPtzNs = "http://www.onvif.org/ver20/ptz/wsdl";

// The text at path below node becomes an int; a node without that path, such as a profile with no
// encoder resolution, is taken to give 0, which GetProfiles keeps as width or height.
int IntAt(pugi::xml_node node, std::initializer_list<const char*> path) {
  const std::string text = SoapAnswer::TextAt(node, path);
  return static_cast<int>(DecimalInRange(text, 9, 0, 999999999, 0));
}

// Clamps to -1..1 and writes three decimals: 1.7 gives "1.000" and -0.25 gives "-0.250".
std::string Speed(double value) {
  value = std::clamp(value, -1.0, 1.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

bool IsHttpAddress(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

}  // namespace

OnvifDevice::OnvifDevice(std::string deviceAddress, std::string userName, std::string password)
    : deviceAddress_(std::move(deviceAddress)), client_(std::move(userName), std::move(password)) {}

// The action is service, a slash and operation, for example kDeviceNs followed by "/GetProfiles".
// On failure the client's reason gets the operation's name in front of it.
bool OnvifDevice::Call(const char* operation, const std::string& address,
                       const std::string& service, const std::string& body, bool withLogin,
                       SoapAnswer& answer, std::string& errorText) const {
  std::string why;
  if (!client_.Call(address, service + "/" + operation, body, withLogin, answer, why)) {
    errorText = std::string(operation) + " exception: " + why;
    return false;
  }
  return true;
}

bool OnvifDevice::Connect(std::string& errorText) {
  // The address is checked before any network call, so a bad address never reaches the client.
  if (!IsHttpAddress(deviceAddress_)) {
    errorText = "Connect exception: the device service address \"" + deviceAddress_ +
                "\" is not an http or https address";
    return false;
  }
  // Short-circuit order matters: the offset from GetSystemDateAndTime is applied to the login that
  // GetCapabilities sends.
  return GetSystemDateAndTime(errorText) && GetCapabilities(errorText);
}

bool OnvifDevice::GetSystemDateAndTime(std::string& errorText) {
  SoapAnswer answer;
  if (!Call("GetSystemDateAndTime", deviceAddress_, kDeviceNs, "<tds:GetSystemDateAndTime/>", false,
            answer, errorText))
    return false;
  // This call is sent without a login, so it works before the offset is known.
  const pugi::xml_node utc =
      SoapAnswer::Path(answer.Content(), {"SystemDateAndTime", "UTCDateTime"});
  if (!utc) {
    // A device that keeps only local time gives no offset to apply: logins use our clock.
    client_.SetClockOffset(std::chrono::seconds(0));
    return true;
  }
  // tm holds the device's UTC fields; a field that is missing comes out as 0, so a missing Day
  // fails the check below.
  std::tm tm{};
  tm.tm_year = IntAt(utc, {"Date", "Year"}) - 1900;
  tm.tm_mon = IntAt(utc, {"Date", "Month"}) - 1;
  tm.tm_mday = IntAt(utc, {"Date", "Day"});
  tm.tm_hour = IntAt(utc, {"Time", "Hour"});
  tm.tm_min = IntAt(utc, {"Time", "Minute"});
  tm.tm_sec = IntAt(utc, {"Time", "Second"});
  // tm_year below 70 means a year before 1970. A second of 60 is allowed for a leap second.
  if (tm.tm_year < 70 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 ||
      tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60) {
    errorText = "GetSystemDateAndTime exception: the device states an impossible date and time";
    return false;
  }
  // timegm reads tm as UTC, unlike mktime, which would apply the local zone.
  const std::time_t camera = timegm(&tm);
  const std::time_t ours = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // The offset is the camera's time minus ours: camera 12:00:30 against ours 12:00:00 gives +30 s.
  client_.SetClockOffset(std::chrono::seconds(camera - ours));
  return true;
}

bool OnvifDevice::GetDeviceInformation(OnvifDeviceInformation& info, std::string& errorText) {
  SoapAnswer answer;
  if (!Call("GetDeviceInformation", deviceAddress_, kDeviceNs, "<tds:GetDeviceInformation/>", true,
            answer, errorText))
    return false;
  const pugi::xml_node c = answer.Content();
  info.manufacturer = SoapAnswer::TextAt(c, {"Manufacturer"});
  info.model = SoapAnswer::TextAt(c, {"Model"});
  info.firmwareVersion = SoapAnswer::TextAt(c, {"FirmwareVersion"});
  info.serialNumber = SoapAnswer::TextAt(c, {"SerialNumber"});
  return true;
}

bool OnvifDevice::GetEndpointReference(std::string& endpoint, std::string& errorText) {
  endpoint.clear();
  SoapAnswer answer;
  if (!Call("GetEndpointReference", deviceAddress_, kDeviceNs, "<tds:GetEndpointReference/>", true,
            answer, errorText))
    return false;
  endpoint = SoapAnswer::TextAt(answer.Content(), {"GUID"});
  if (endpoint.empty()) {
    errorText = "GetEndpointReference exception: the device states no endpoint reference";
    return false;
  }
  return true;
}

bool OnvifDevice::GetCapabilities(std::string& errorText) {
  SoapAnswer answer;
  // The error goes to a local string first, so that a refusal that leads to the GetServices
  // fallback does not reach errorText.
  std::string capabilitiesError;
  if (Call("GetCapabilities", deviceAddress_, kDeviceNs,
           "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>", true,
           answer, capabilitiesError)) {
    // A success without a Media XAddr leaves mediaAddress_ empty, which also leads to GetServices
    // below.
    const pugi::xml_node caps = SoapAnswer::Child(answer.Content(), "Capabilities");
    mediaAddress_ = SoapAnswer::TextAt(caps, {"Media", "XAddr"});
    ptzAddress_ = SoapAnswer::TextAt(caps, {"PTZ", "XAddr"});
  } else if (capabilitiesError.find("the device refused the request") == std::string::npos) {
    // Only a device that does not know the operation is asked the other way.
    errorText = capabilitiesError;
    return false;
  }
  if (mediaAddress_.empty()) {
    // Devices of later profiles may answer only GetServices.
    SoapAnswer services;
    if (!Call("GetServices", deviceAddress_, kDeviceNs,
              "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability>"
              "</tds:GetServices>",
              true, services, errorText))
      return false;
    // Every Service child is matched on its Namespace. The media and PTZ namespaces pick the two
    // addresses, and others are ignored.
    for (pugi::xml_node s = services.Content().first_child(); s; s = s.next_sibling()) {
      if (SoapAnswer::LocalName(s.name()) != "Service") continue;
      const std::string ns = SoapAnswer::TextAt(s, {"Namespace"});
      const std::string address = SoapAnswer::TextAt(s, {"XAddr"});
      if (ns == kMediaNs) mediaAddress_ = address;
      if (ns == kPtzNs) ptzAddress_ = address;
    }
  }
  // Without an http(s) media address the call fails, and mediaAddress_ is cleared so that no
  // unusable address is kept.
  if (!IsHttpAddress(mediaAddress_)) {
    errorText = "GetCapabilities exception: the device has no media service";
    mediaAddress_.clear();
    return false;
  }
  // PTZ is optional: a missing or non-http address is stored as empty, which NeedPtz reports as
  // "no pan/tilt/zoom service".
  if (!IsHttpAddress(ptzAddress_)) ptzAddress_.clear();
  // This is set only on full success, so after a failure the next NeedMedia tries again.
  servicesRead_ = true;
  return true;
}

// The operation name goes unused here: failures carry GetCapabilities's own text.
bool OnvifDevice::NeedMedia(const char*, std::string& errorText) {
  // The service addresses are read once, by the first operation that needs them.
  return servicesRead_ || GetCapabilities(errorText);
}

bool OnvifDevice::NeedPtz(const char* operation, std::string& errorText) {
  if (!NeedMedia(operation, errorText)) return false;
  if (ptzAddress_.empty()) {
    errorText = std::string(operation) + " exception: the device has no pan/tilt/zoom service";
    return false;
  }
  return true;
}

// Profiles without a token attribute are skipped, since no later call could name them. An answer
// with no usable profile is a failure.
bool OnvifDevice::GetProfiles(std::vector<OnvifProfile>& profiles, std::string& errorText) {
  profiles.clear();
  SoapAnswer answer;
  if (!NeedMedia("GetProfiles", errorText) ||
      !Call("GetProfiles", mediaAddress_, kMediaNs, "<trt:GetProfiles/>", true, answer, errorText))
    return false;
  for (pugi::xml_node p = answer.Content().first_child(); p; p = p.next_sibling()) {
    if (SoapAnswer::LocalName(p.name()) != "Profiles") continue;
    OnvifProfile profile;
    profile.token = SoapAnswer::Attribute(p, "token").value();
    if (profile.token.empty()) continue;
    profile.name = SoapAnswer::TextAt(p, {"Name"});
    const pugi::xml_node resolution =
        SoapAnswer::Path(p, {"VideoEncoderConfiguration", "Resolution"});
    profile.width = IntAt(resolution, {"Width"});
    profile.height = IntAt(resolution, {"Height"});
    profile.hasPtz = static_cast<bool>(SoapAnswer::Child(p, "PTZConfiguration"));
    profiles.push_back(std::move(profile));
  }
  // An empty list is a failure here, while GetPresets accepts an empty list.
  if (profiles.empty()) {
    errorText = "GetProfiles exception: the device has no media profile";
    return false;
  }
  return true;
}

bool OnvifDevice::GetStreamUri(const std::string& profileToken, std::string& uri,
                               std::string& errorText) {
  uri.clear();
  SoapAnswer answer;
  if (!NeedMedia("GetStreamUri", errorText) ||
      !Call("GetStreamUri", mediaAddress_, kMediaNs,
            "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
            "<tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>" +
                XmlEscape(profileToken) + "</trt:ProfileToken></trt:GetStreamUri>",
            true, answer, errorText))
    return false;
  uri = SoapAnswer::TextAt(answer.Content(), {"MediaUri", "Uri"});
  if (uri.rfind("rtsp://", 0) != 0) {
    errorText = "GetStreamUri exception: the device states no RTSP address for the profile \"" +
                profileToken + "\"";
    uri.clear();
    return false;
  }
  return true;
}

bool OnvifDevice::GetSnapshotUri(const std::string& profileToken, std::string& uri,
                                 std::string& errorText) {
  uri.clear();
  SoapAnswer answer;
  if (!NeedMedia("GetSnapshotUri", errorText) ||
      !Call("GetSnapshotUri", mediaAddress_, kMediaNs,
            "<trt:GetSnapshotUri><trt:ProfileToken>" + XmlEscape(profileToken) +
                "</trt:ProfileToken></trt:GetSnapshotUri>",
            true, answer, errorText))
    return false;
  uri = SoapAnswer::TextAt(answer.Content(), {"MediaUri", "Uri"});
  // The snapshot address must be http or https, and uri is cleared otherwise.
  if (!IsHttpAddress(uri)) {
    errorText = "GetSnapshotUri exception: the device states no snapshot address";
    uri.clear();
    return false;
  }
  return true;
}

bool OnvifDevice::ContinuousMove(const std::string& profileToken, double panSpeed, double tiltSpeed,
                                 double zoomSpeed, std::string& errorText) {
  SoapAnswer answer;
  // Speed clamps each velocity, so a pan of 2.0 is sent as "1.000".
  return NeedPtz("ContinuousMove", errorText) &&
         Call("ContinuousMove", ptzAddress_, kPtzNs,
              "<tptz:ContinuousMove><tptz:ProfileToken>" + XmlEscape(profileToken) +
                  "</tptz:ProfileToken><tptz:Velocity><tt:PanTilt x=\"" + Speed(panSpeed) +
                  "\" y=\"" + Speed(tiltSpeed) + "\"/><tt:Zoom x=\"" + Speed(zoomSpeed) +
                  "\"/></tptz:Velocity></tptz:ContinuousMove>",
              true, answer, errorText);
}

bool OnvifDevice::Stop(const std::string& profileToken, std::string& errorText) {
  SoapAnswer answer;
  // Both PanTilt and Zoom are set to true, so one Stop ends any ContinuousMove at once.
  return NeedPtz("Stop", errorText) &&
         Call("Stop", ptzAddress_, kPtzNs,
              "<tptz:Stop><tptz:ProfileToken>" + XmlEscape(profileToken) +
                  "</tptz:ProfileToken><tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>true"
                  "</tptz:Zoom></tptz:Stop>",
              true, answer, errorText);
}

bool OnvifDevice::GotoHomePosition(const std::string& profileToken, std::string& errorText) {
  SoapAnswer answer;
  return NeedPtz("GotoHomePosition", errorText) &&
         Call("GotoHomePosition", ptzAddress_, kPtzNs,
              "<tptz:GotoHomePosition><tptz:ProfileToken>" + XmlEscape(profileToken) +
                  "</tptz:ProfileToken></tptz:GotoHomePosition>",
              true, answer, errorText);
}

bool OnvifDevice::GetPresets(const std::string& profileToken, std::vector<OnvifPreset>& presets,
                             std::string& errorText) {
  presets.clear();
  SoapAnswer answer;
  if (!NeedPtz("GetPresets", errorText) ||
      !Call("GetPresets", ptzAddress_, kPtzNs,
            "<tptz:GetPresets><tptz:ProfileToken>" + XmlEscape(profileToken) +
                "</tptz:ProfileToken></tptz:GetPresets>",
            true, answer, errorText))
    return false;
  // A device's list is bounded: the palette offers at most this many.
  constexpr std::size_t kMaxPresets = 256;
  // Reading stops after 256 presets. Presets without a token are dropped, and an empty list still
  // returns true.
  for (pugi::xml_node p = answer.Content().first_child(); p && presets.size() < kMaxPresets;
       p = p.next_sibling()) {
    if (SoapAnswer::LocalName(p.name()) != "Preset") continue;
    OnvifPreset preset;
    preset.token = SoapAnswer::Attribute(p, "token").value();
    if (preset.token.empty()) continue;
    preset.name = SoapAnswer::TextAt(p, {"Name"});
    presets.push_back(std::move(preset));
  }
  return true;
}

bool OnvifDevice::GotoPreset(const std::string& profileToken, const std::string& presetToken,
                             std::string& errorText) {
  SoapAnswer answer;
  return NeedPtz("GotoPreset", errorText) &&
         Call("GotoPreset", ptzAddress_, kPtzNs,
              "<tptz:GotoPreset><tptz:ProfileToken>" + XmlEscape(profileToken) +
                  "</tptz:ProfileToken><tptz:PresetToken>" + XmlEscape(presetToken) +
                  "</tptz:PresetToken></tptz:GotoPreset>",
              true, answer, errorText);
}

bool OnvifDevice::SetPreset(const std::string& profileToken, const std::string& presetName,
                            std::string& presetToken, std::string& errorText) {
  SoapAnswer answer;
  // The body is built before NeedPtz runs. PresetToken is added only when the caller gave one,
  // which asks the device to overwrite that preset.
  std::string body = "<tptz:SetPreset><tptz:ProfileToken>" + XmlEscape(profileToken) +
                     "</tptz:ProfileToken><tptz:PresetName>" + XmlEscape(presetName) +
                     "</tptz:PresetName>";
  if (!presetToken.empty())
    body += "<tptz:PresetToken>" + XmlEscape(presetToken) + "</tptz:PresetToken>";
  body += "</tptz:SetPreset>";
  if (!NeedPtz("SetPreset", errorText) ||
      !Call("SetPreset", ptzAddress_, kPtzNs, body, true, answer, errorText))
    return false;
  const std::string token = SoapAnswer::TextAt(answer.Content(), {"PresetToken"});
  // When the answer has no token, presetToken keeps the caller's value, which may be empty.
  if (!token.empty()) presetToken = token;
  return true;
}

}  // namespace vistrelon
