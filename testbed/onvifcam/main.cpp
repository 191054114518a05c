// An ONVIF test camera: answers WS-Discovery probes, and the device, media and pan/tilt/zoom
// operations the program uses, behind a WS-UsernameToken login whose digest it checks. Its
// stream addresses point at RTSP cameras running beside it (the GStreamer RTSP test camera).
//
// Prints "device URL" and "discovery PORT" once it listens, then one line per pan/tilt/zoom
// command it carried out ("ptz ContinuousMove 0.500 0.000 0.000", "ptz Stop", ...), so that a
// test can read their order.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

// Filled from the command line in main before any thread starts; afterwards the HTTP and discovery
// threads only read it through the global below.
struct Options {
  std::string bind = "127.0.0.1";
  int port = 0;
  int discoveryPort = 0;
  bool multicast = false;
  std::string user = "admin";
  std::string password = "secret";
  // Seconds added to the host clock to give the camera's clock. GetSystemDateAndTime reports it
  // and the login's five-minute window is measured against it, so a test can run a camera whose
  // clock is off.
  long clockOffset = 0;
  std::string mainUri;
  std::string secondUri;
  std::string mainSize = "1920x1080";
  std::string secondSize = "640x360";
  std::string name = "Vistrelon ONVIF Test Camera";
  std::string maker = "Vistrelon";
  std::string model = "OnvifCam";
  std::string endpoint = "urn:uuid:6b1e6a2c-3a59-4f2a-9d8e-000000000001";
  bool ptz = true;
  // With it set, GetCapabilities is not matched and falls through to the ActionNotSupported fault,
  // leaving GetServices as the only way to find the service addresses.
  bool servicesOnly = false;  // answers GetServices but not GetCapabilities
};

Options options;
// Serialises Say, which both the HTTP and the discovery threads may call.
std::mutex outputMutex;
// Set by main after the signal; ServeDiscovery checks it after every poll timeout.
std::atomic<bool> stopping{false};

// One whole line per call under the lock, so lines from different threads never interleave; endl
// flushes, so a test reading a pipe sees each command as soon as it is carried out.
void Say(const std::string& line) {
  std::lock_guard<std::mutex> lock(outputMutex);
  std::cout << line << std::endl;
}

// Drops the namespace prefix: "tds:GetProfiles" gives "GetProfiles", and a name without a colon
// comes back as it is. Matching therefore ignores the prefix the client chose.
std::string Local(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// The first child element with that local name; text and other nodes are skipped. With none, it
// returns an empty node, which tests false and whose lookups give empty names and values, so
// callers can chain lookups without checks.
pugi::xml_node Find(pugi::xml_node node, const char* local) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  return {};
}

// Walks one level per name, e.g. Header, then Security, then UsernameToken; once a step misses,
// every later step works on the empty node and the result is empty.
pugi::xml_node Path(pugi::xml_node node, std::initializer_list<const char*> names) {
  for (const char* n : names) node = Find(node, n);
  return node;
}

// Replaces the four characters that matter in element text and in double-quoted attribute values;
// every other byte is copied unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// The buffer holds 4 characters per 3-byte group, rounded up, plus the terminating NUL that
// EVP_EncodeBlock writes. A 20-byte SHA-1 needs 4*7+1 = 29 bytes, and the 28 characters are
// returned without the NUL.
std::string Base64(const unsigned char* data, std::size_t size) {
  std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), data, static_cast<int>(size));
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
}

bool FromBase64(const std::string& text, std::string& bytes) {
  // Only whole groups of four characters are accepted; an empty Nonce fails the login.
  if (text.empty() || text.size() % 4 != 0) return false;
  std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is taken off for each
  // trailing '='. "QUI=" decodes to 3 bytes, minus 1 gives the 2 real ones.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --n;
  bytes.assign(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n));
  return true;
}

std::time_t CameraNow() {
  return std::time(nullptr) + options.clockOffset;
}

// Reads the "YYYY-MM-DDThh:mm:ss" prefix and ignores any fraction or "Z" after the seconds; timegm
// takes the fields as UTC. Returns -1 when fewer than six fields are read.
std::time_t ParseUtc(const std::string& text) {
  std::tm tm{};
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return timegm(&tm);
}

// The login of the request: the digest of the nonce, the creation time and the password, and a
// creation time within five minutes of the camera's own clock.
bool LoginValid(pugi::xml_node envelope) {
  const pugi::xml_node token = Path(envelope, {"Header", "Security", "UsernameToken"});
  // A request without a UsernameToken in its Security header is refused.
  if (!token) return false;
  const std::string user = Find(token, "Username").child_value();
  const std::string digest = Find(token, "Password").child_value();
  const std::string created = Find(token, "Created").child_value();
  std::string nonce;
  // The user must match exactly and the nonce must decode; the digest is computed over the decoded
  // nonce bytes, not over their base64 text.
  if (user != options.user || !FromBase64(Find(token, "Nonce").child_value(), nonce)) return false;
  // The WS-UsernameToken PasswordDigest order is nonce, then Created exactly as the client sent
  // it, then the password.
  const std::string joined = nonce + created + options.password;
  unsigned char sha[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), sha);
  // The client's Password text must equal the base64 of the SHA-1, character for character.
  if (Base64(sha, sizeof sha) != digest) return false;
  const std::time_t at = ParseUtc(created);
  // Allows 300 s either way. With --clock-offset 400, a client that builds Created from its own
  // host clock fails unless it first reads the camera's time.
  return at >= 0 && std::labs(static_cast<long>(at - CameraNow())) <= 300;
}

// Wraps an operation's answer in a SOAP 1.2 envelope that declares every prefix the answers use,
// so a body may only use tds, trt, tptz, tt and ter.
std::string Envelope(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
         "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
         "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
         "xmlns:ter=\"http://www.onvif.org/ver10/error\"><SOAP-ENV:Body>" +
         body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Always a Sender fault; subcode and reason are inserted as given, and every caller passes fixed
// text.
std::string Fault(const std::string& subcode, const std::string& reason) {
  return Envelope(
      "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>"
      "<SOAP-ENV:Subcode><SOAP-ENV:Value>" +
      subcode +
      "</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason>"
      "<SOAP-ENV:Text xml:lang=\"en\">" +
      reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>");
}

struct Size {
  int width = 0, height = 0;
};

// A text that does not parse leaves its numbers at 0.
Size ParseSize(const std::string& text) {
  Size s;
  std::sscanf(text.c_str(), "%dx%d", &s.width, &s.height);
  return s;
}

// base is set once in main before the threads start. The mutex guards presets and nextPreset,
// which SetPreset changes. Preset "1" named "Home" exists from the start, so new tokens begin at
// 2.
struct Camera {
  std::string base;  // http://host:port
  std::mutex mutex;
  std::map<std::string, std::string> presets{{"1", "Home"}};
  int nextPreset = 2;
};

Camera camera;

// One media profile. Its token also names the encoder configuration ("enc_main"), and a
// PTZConfiguration is added only while pan/tilt/zoom is enabled.
std::string Profile(const char* token, const char* name, Size size) {
  std::string p =
      "<trt:Profiles token=\"" + std::string(token) + "\" fixed=\"true\"><tt:Name>" + name +
      "</tt:Name><tt:VideoEncoderConfiguration token=\"enc_" + token + "\"><tt:Name>" + name +
      "</tt:Name><tt:Encoding>H264</tt:Encoding>"
      "<tt:Resolution><tt:Width>" +
      std::to_string(size.width) + "</tt:Width><tt:Height>" + std::to_string(size.height) +
      "</tt:Height></tt:Resolution></tt:VideoEncoderConfiguration>";
  if (options.ptz)
    p += "<tt:PTZConfiguration token=\"ptz0\"><tt:Name>PTZ</tt:Name></tt:PTZConfiguration>";
  return p + "</trt:Profiles>";
}

// The named attribute of Velocity/axis, 0 when it is missing, printed with three decimals so
// output lines compare as text: x="0.5" gives "0.500".
std::string Velocity(pugi::xml_node request, const char* axis, const char* attribute) {
  const pugi::xml_node v = Path(request, {"Velocity", axis});
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v.attribute(attribute).as_double(0.0));
  return text;
}

// The answer to one operation, or a fault. status is the HTTP status to send.
std::string Answer(const std::string& path, pugi::xml_node envelope, int& status) {
  // Set first so that every answer below is 200 unless it assigns a fault status.
  status = 200;
  // The operation is the first element inside Body. Without one, the empty node's name gives an
  // empty op, which matches nothing and ends in the ActionNotSupported fault.
  const pugi::xml_node request = [&] {
    for (pugi::xml_node c = Find(envelope, "Body").first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) return c;
    return pugi::xml_node();
  }();
  const std::string op = Local(request.name());
  // Answered without a login, so a client can read the camera's clock first and build a Created
  // inside the window that LoginValid checks.
  if (op == "GetSystemDateAndTime") {
    const std::time_t now = CameraNow();
    std::tm tm{};
    gmtime_r(&now, &tm);
    return Envelope(
        "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>NTP"
        "</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings><tt:UTCDateTime>"
        "<tt:Time><tt:Hour>" +
        std::to_string(tm.tm_hour) + "</tt:Hour><tt:Minute>" + std::to_string(tm.tm_min) +
        "</tt:Minute><tt:Second>" + std::to_string(tm.tm_sec) + "</tt:Second></tt:Time><tt:Date>" +
        "<tt:Year>" + std::to_string(tm.tm_year + 1900) + "</tt:Year><tt:Month>" +
        std::to_string(tm.tm_mon + 1) + "</tt:Month><tt:Day>" + std::to_string(tm.tm_mday) +
        "</tt:Day></tt:Date></tt:UTCDateTime></tds:SystemDateAndTime>"
        "</tds:GetSystemDateAndTimeResponse>");
  }
  // Every other operation, on any service, needs a valid login; a failed one gets status 400 and a
  // NotAuthorized fault.
  if (!LoginValid(envelope)) {
    status = 400;
    return Fault("ter:NotAuthorized", "Sender not Authorized");
  }
  // Operations are looked up per service path, so an operation posted to the wrong service falls
  // through to ActionNotSupported.
  if (path == "/onvif/device_service") {
    if (op == "GetDeviceInformation")
      return Envelope("<tds:GetDeviceInformationResponse><tds:Manufacturer>" +
                      Escape(options.maker) + "</tds:Manufacturer><tds:Model>" +
                      Escape(options.model) +
                      "</tds:Model><tds:FirmwareVersion>1.0</tds:FirmwareVersion>"
                      "<tds:SerialNumber>0001</tds:SerialNumber><tds:HardwareId>1"
                      "</tds:HardwareId></tds:GetDeviceInformationResponse>");
    if (op == "GetEndpointReference")
      return Envelope("<tds:GetEndpointReferenceResponse><tds:GUID>" + Escape(options.endpoint) +
                      "</tds:GUID></tds:GetEndpointReferenceResponse>");
    if (op == "GetCapabilities" && !options.servicesOnly)
      return Envelope(
          "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>" + camera.base +
          "/onvif/device_service</tt:XAddr></tt:Device><tt:Media>"
          "<tt:XAddr>" +
          camera.base + "/onvif/media_service</tt:XAddr></tt:Media>" +
          (options.ptz
               ? "<tt:PTZ><tt:XAddr>" + camera.base + "/onvif/ptz_service</tt:XAddr></tt:PTZ>"
               : std::string()) +
          "</tds:Capabilities></tds:GetCapabilitiesResponse>");
    // Lists only the media service and, with PTZ, the PTZ service; the device service is the
    // address the client already used.
    if (op == "GetServices")
      return Envelope(
          "<tds:GetServicesResponse><tds:Service><tds:Namespace>"
          "http://www.onvif.org/ver10/media/wsdl</tds:Namespace><tds:XAddr>" +
          camera.base + "/onvif/media_service</tds:XAddr></tds:Service>" +
          (options.ptz ? "<tds:Service><tds:Namespace>http://www.onvif.org/ver20/ptz/wsdl"
                         "</tds:Namespace><tds:XAddr>" +
                             camera.base + "/onvif/ptz_service</tds:XAddr></tds:Service>"
                       : std::string()) +
          "</tds:GetServicesResponse>");
  } else if (path == "/onvif/media_service") {
    if (op == "GetProfiles") {
      std::string body =
          "<trt:GetProfilesResponse>" + Profile("main", "MainStream", ParseSize(options.mainSize));
      // The second profile is listed only when a second stream address was given.
      if (!options.secondUri.empty())
        body += Profile("second", "SubStream", ParseSize(options.secondSize));
      return Envelope(body + "</trt:GetProfilesResponse>");
    }
    if (op == "GetStreamUri" || op == "GetSnapshotUri") {
      const std::string token = Find(request, "ProfileToken").child_value();
      std::string uri;
      // The snapshot address is on this server and does not depend on the profile token.
      if (op == "GetSnapshotUri") {
        uri = camera.base + "/snapshot.jpg";
      } else if (token == "main") {
        uri = options.mainUri;
      } else if (token == "second" && !options.secondUri.empty()) {
        uri = options.secondUri;
      } else {
        status = 400;
        return Fault("ter:InvalidArgVal", "No such profile");
      }
      return Envelope("<trt:" + op + "Response><trt:MediaUri><tt:Uri>" + Escape(uri) +
                      "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                      "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot><tt:Timeout>PT0S"
                      "</tt:Timeout></trt:MediaUri></trt:" +
                      op + "Response>");
    }
  } else if (path == "/onvif/ptz_service" && options.ptz) {
    // Held for the whole PTZ operation, so preset reads and writes and their printed lines are
    // serialised between requests.
    std::lock_guard<std::mutex> lock(camera.mutex);
    // Nothing is moved or stored: the three velocities (pan, tilt, zoom) are only printed for the
    // test to read.
    if (op == "ContinuousMove") {
      Say("ptz ContinuousMove " + Velocity(request, "PanTilt", "x") + " " +
          Velocity(request, "PanTilt", "y") + " " + Velocity(request, "Zoom", "x"));
      return Envelope("<tptz:ContinuousMoveResponse/>");
    }
    if (op == "Stop") {
      Say("ptz Stop");
      return Envelope("<tptz:StopResponse/>");
    }
    if (op == "GotoHomePosition") {
      Say("ptz GotoHomePosition");
      return Envelope("<tptz:GotoHomePositionResponse/>");
    }
    if (op == "GetPresets") {
      std::string body = "<tptz:GetPresetsResponse>";
      for (const auto& [token, name] : camera.presets)
        body += "<tptz:Preset token=\"" + Escape(token) + "\"><tt:Name>" + Escape(name) +
                "</tt:Name></tptz:Preset>";
      return Envelope(body + "</tptz:GetPresetsResponse>");
    }
    if (op == "GotoPreset") {
      const std::string token = Find(request, "PresetToken").child_value();
      // An unknown token gets status 400 and a NoToken fault, and no line is printed.
      if (!camera.presets.count(token)) {
        status = 400;
        return Fault("ter:NoToken", "No such preset");
      }
      Say("ptz GotoPreset " + token);
      return Envelope("<tptz:GotoPresetResponse/>");
    }
    if (op == "SetPreset") {
      std::string token = Find(request, "PresetToken").child_value();
      // An empty token makes a new numbered preset: the first gets "2", the next "3"; an existing
      // token only has its name replaced.
      if (token.empty()) token = std::to_string(camera.nextPreset++);
      camera.presets[token] = Find(request, "PresetName").child_value();
      Say("ptz SetPreset " + token + " " + camera.presets[token]);
      return Envelope("<tptz:SetPresetResponse><tptz:PresetToken>" + Escape(token) +
                      "</tptz:PresetToken></tptz:SetPresetResponse>");
    }
  }
  // Reached for any operation not matched above, including PTZ operations while PTZ is off.
  status = 400;
  return Fault("ter:ActionNotSupported", "Optional Action Not Implemented");
}

// relatesTo is the probe's MessageID, echoed so the prober can match this reply to its probe.
std::string ProbeMatches(const std::string& relatesTo) {
  // Percent-encodes every byte except letters, digits and "-._~", so a scope stays one word of the
  // list: "Vistrelon ONVIF Test Camera" becomes "Vistrelon%20ONVIF%20Test%20Camera". Each scope
  // begins with the blank that separates it from the previous one.
  auto scope = [](const char* key, const std::string& value) {
    // Percent-encoded: a scope is one word of a blank-separated list.
    std::string encoded;
    for (unsigned char c : value) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        encoded += static_cast<char>(c);
      } else {
        char hex[4];
        // Four bytes: '%', two hex digits and the terminating NUL.
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        encoded += hex;
      }
    }
    return std::string(" onvif://www.onvif.org/") + key + "/" + encoded;
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><SOAP-ENV:Header>"
         "<wsa:MessageID>urn:uuid:00000000-0000-4000-8000-000000000002</wsa:MessageID>"
         "<wsa:RelatesTo>" +
         Escape(relatesTo) +
         "</wsa:RelatesTo><wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/"
         "anonymous</wsa:To><wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/"
         "ProbeMatches</wsa:Action></SOAP-ENV:Header><SOAP-ENV:Body><d:ProbeMatches>"
         "<d:ProbeMatch><wsa:EndpointReference><wsa:Address>" +
         Escape(options.endpoint) +
         "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types>"
         "<d:Scopes>onvif://www.onvif.org/type/video_encoder" +
         Escape(scope("name", options.name) + scope("mfr", options.maker) +
                scope("hardware", options.model)) +
         "</d:Scopes><d:XAddrs>" + Escape(camera.base) +
         "/onvif/device_service</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion>"
         "</d:ProbeMatch></d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Answers probes for network video transmitters (or for any type) on the socket.
void ServeDiscovery(int fd) {
  // A datagram longer than 64 KiB is cut to this size by recvfrom and will then fail to parse.
  std::vector<char> buffer(65536);
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    // The 200 ms timeout bounds how long the loop takes to notice stopping, and so how long main's
    // join waits.
    if (::poll(&p, 1, 200) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    // Receive errors and empty datagrams are skipped.
    if (n <= 0) continue;
    pugi::xml_document doc;
    if (!doc.load_buffer(buffer.data(), static_cast<std::size_t>(n))) continue;
    const pugi::xml_node envelope = doc.document_element();
    const pugi::xml_node probe = Path(envelope, {"Body", "Probe"});
    if (!probe) continue;
    const std::string types = Find(probe, "Types").child_value();
    // An empty Types asks for any device; otherwise a substring search, so
    // "dn:NetworkVideoTransmitter" with any prefix matches.
    if (!types.empty() && types.find("NetworkVideoTransmitter") == std::string::npos) continue;
    // Sent straight back to the sender's address, whether the probe came by unicast or to the
    // multicast group.
    const std::string answer = ProbeMatches(Path(envelope, {"Header", "MessageID"}).child_value());
    ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
  }
}

// Returns 2 so that main can end with "return Usage()".
int Usage() {
  std::fprintf(stderr,
               "usage: vistrelon-onvifcam --main-uri RTSP-URL [--second-uri RTSP-URL]\n"
               "         [--bind ADDRESS] [--port N] [--discovery-port N] [--multicast]\n"
               "         [--user U] [--password P] [--clock-offset SECONDS]\n"
               "         [--main-size WxH] [--second-size WxH] [--name TEXT] [--maker TEXT]\n"
               "         [--model TEXT] [--endpoint URN] [--no-ptz] [--services-only]\n"
               "Port 0 (the default) takes a free port. --multicast also joins the WS-Discovery\n"
               "group 239.255.255.250 (with --discovery-port 3702).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vistrelon-onvifcam: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--bind")
      options.bind = value();
    else if (a == "--port")
      options.port = std::atoi(value().c_str());
    else if (a == "--discovery-port")
      options.discoveryPort = std::atoi(value().c_str());
    else if (a == "--multicast")
      options.multicast = true;
    else if (a == "--user")
      options.user = value();
    else if (a == "--password")
      options.password = value();
    else if (a == "--clock-offset")
      options.clockOffset = std::atol(value().c_str());
    else if (a == "--main-uri")
      options.mainUri = value();
    else if (a == "--second-uri")
      options.secondUri = value();
    else if (a == "--main-size")
      options.mainSize = value();
    else if (a == "--second-size")
      options.secondSize = value();
    else if (a == "--name")
      options.name = value();
    else if (a == "--maker")
      options.maker = value();
    else if (a == "--model")
      options.model = value();
    else if (a == "--endpoint")
      options.endpoint = value();
    else if (a == "--no-ptz")
      options.ptz = false;
    else if (a == "--services-only")
      options.servicesOnly = true;
    else
      return Usage();
  }
  // The main stream address is required; there is no default.
  if (options.mainUri.empty()) return Usage();

  // One UDP socket serves unicast probes and, with --multicast, probes sent to the group.
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel choose; getsockname below reads back the real port.
  address.sin_port = htons(static_cast<std::uint16_t>(options.discoveryPort));
  // A multicast listener binds to every address so that datagrams to the group arrive.
  if (options.multicast)
    address.sin_addr.s_addr = htonl(INADDR_ANY);
  else
    ::inet_pton(AF_INET, options.bind.c_str(), &address.sin_addr);
  if (::bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("vistrelon-onvifcam: discovery port");
    return 1;
  }
  if (options.multicast) {
    ip_mreq group{};
    ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
    ::inet_pton(AF_INET, options.bind.c_str(), &group.imr_interface);
    if (::setsockopt(udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
      std::perror("vistrelon-onvifcam: multicast group");
      return 1;
    }
  }
  socklen_t size = sizeof address;
  ::getsockname(udp, reinterpret_cast<sockaddr*>(&address), &size);
  // The real port, printed so that a test knows where to send probes.
  const int discoveryPort = ntohs(address.sin_port);

  httplib::Server server;
  // Port 0 takes any free port and returns it; a fixed port yields itself on success and -1 on
  // failure.
  const int port = options.port == 0
                       ? server.bind_to_any_port(options.bind)
                       : (server.bind_to_port(options.bind, options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "vistrelon-onvifcam: cannot listen on %s\n", options.bind.c_str());
    return 1;
  }
  // Built from the bind address and the bound port; every service address and the snapshot address
  // in the answers start with it.
  camera.base = "http://" + options.bind + ":" + std::to_string(port);
  // One handler for all three service paths. A body that is not well-formed XML keeps status 400
  // and gets a WellFormed fault; otherwise Answer sets the status.
  auto handler = [](const httplib::Request& request, httplib::Response& response) {
    pugi::xml_document doc;
    int status = 400;
    std::string body;
    if (!doc.load_buffer(request.body.data(), request.body.size())) {
      body = Fault("ter:WellFormed", "Not well-formed");
    } else {
      body = Answer(request.path, doc.document_element(), status);
    }
    response.status = status;
    response.set_content(body, "application/soap+xml; charset=utf-8");
  };
  // Only POST is routed; other methods and paths get the HTTP library's own answer.
  for (const char* path : {"/onvif/device_service", "/onvif/media_service", "/onvif/ptz_service"})
    server.Post(path, handler);

  // Blocked before the threads start, so that only sigwait below takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread discovery(ServeDiscovery, udp);
  std::thread http([&] { server.listen_after_bind(); });
  // Both sockets are already bound when these lines appear, so a request sent after reading them
  // waits in the queue rather than being refused.
  Say("device " + camera.base + "/onvif/device_service");
  Say("discovery " + std::to_string(discoveryPort));

  int signal = 0;
  // Returns on SIGINT or SIGTERM; which one does not matter.
  sigwait(&signals, &signal);
  // Shutdown order: the flag ends the discovery loop, stop() makes listen_after_bind return, both
  // threads are joined, and only then is the UDP socket closed, so it is never polled after
  // closing.
  stopping = true;
  server.stop();
  http.join();
  discovery.join();
  ::close(udp);
  return 0;
}
