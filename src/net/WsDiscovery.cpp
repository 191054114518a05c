/*
 * Finds ONVIF devices by sending one WS-Discovery Probe datagram over a single UDP socket. It goes
 * to resolved unicast targets and to the multicast group on each capable interface, and is sent
 * again once. Answers are then read until the deadline. Each datagram goes through
 * ReadProbeMatches, which checks RelatesTo against this probe's random message id and pulls
 * address, endpoint and scope fields. Probe then either stops at a wanted endpoint or keeps a list
 * without duplicates.
 */
#include "net/WsDiscovery.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "net/HttpFunctions.h"
#include "net/SoapAnswer.h"
#include "net/UsernameToken.h"
#include "services/Utilities.h"

namespace vistrelon {

namespace {

constexpr const char* kMulticastGroup = "239.255.255.250";

// Owns one IPv4 UDP descriptor and closes it once. A failed socket() leaves fd_ negative, which
// Probe checks through Fd().
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

bool ResolveTarget(const std::string& target, sockaddr_in& address, std::string& errorText) {
  std::string host = Trim(target);
  std::string port = "3702";
  const auto colon = host.rfind(':');
  if (colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.erase(colon);
  }
  if (DecimalInRange(port, 5, 1, 65535, 0) == 0 || host.empty()) {
    errorText = "the address \"" + target + "\" is not IP[:PORT]";
    return false;
  }
  addrinfo hints{};
  // Only IPv4 results are asked for, so ai_addr holds a sockaddr_in that the memcpy below copies
  // whole.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0 || !found) {
    errorText = "the address \"" + target + "\" cannot be resolved: " + gai_strerror(rc);
    return false;
  }
  std::memcpy(&address, found->ai_addr, sizeof address);
  ::freeaddrinfo(found);
  return true;
}

// The IPv4 addresses of the interfaces that are up and can multicast.
std::vector<in_addr> MulticastInterfaces() {
  std::vector<in_addr> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  // Each address of an interface is its own entry, so an interface with two IPv4 addresses is
  // listed twice.
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST)) continue;
    result.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr);
  }
  ::freeifaddrs(list);
  return result;
}

std::string FirstHttpAddress(const std::string& xaddrs) {
  std::istringstream words(xaddrs);
  std::string word;
  while (words >> word)
    if (word.rfind("http://", 0) == 0 || word.rfind("https://", 0) == 0) return word;
  return {};
}

}  // namespace

std::string WsDiscovery::ProbeMessage(const std::string& messageId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header>"
         "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"
         "</a:Action><a:MessageID>" +
         XmlEscape(messageId) +
         "</a:MessageID><a:ReplyTo><a:Address>"
         "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:Address>"
         "</a:ReplyTo><a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery"
         "</a:To></s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types>"
         "</d:Probe></s:Body></s:Envelope>";
}

bool WsDiscovery::SameEndpoint(const std::string& a, const std::string& b) {
  // Trims, lowercases ASCII letters, then drops a leading "urn:uuid:". So "URN:UUID:AB12" and "
  // ab12" both become "ab12".
  const auto bare = [](const std::string& text) {
    std::string t = Trim(text);
    for (char& c : t)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (t.rfind("urn:uuid:", 0) == 0) t.erase(0, 9);
    return t;
  };
  const std::string left = bare(a);
  // An empty left side never matches, so two empty references are not one device.
  return !left.empty() && left == bare(b);
}

void WsDiscovery::ReadScopes(const std::string& scopes, DiscoveredDevice& device) {
  std::istringstream words(scopes);
  std::string scope;
  while (words >> scope) {
    const std::string prefix = "onvif://www.onvif.org/";
    // The key runs to the first slash after the prefix, and the value is all the rest through
    // PercentDecode. So "hardware/X1/b" gives the key "hardware" and a value from "X1/b".
    if (scope.rfind(prefix, 0) != 0) continue;
    const std::string rest = scope.substr(prefix.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos) continue;
    const std::string key = rest.substr(0, slash);
    const std::string value = PercentDecode(rest.substr(slash + 1));
    // Each field keeps the first value found; later scopes with the same key are ignored.
    if (key == "name" && device.name.empty()) device.name = value;
    if ((key == "mfr" || key == "manufacturer") && device.maker.empty()) device.maker = value;
    if (key == "hardware" && device.model.empty()) device.model = value;
  }
}

bool WsDiscovery::ReadProbeMatches(const std::string& datagram, const std::string& messageId,
                                   std::vector<DiscoveredDevice>& devices, std::string& errorText) {
  SoapAnswer answer;
  if (!answer.Read(datagram, errorText)) return false;
  const std::string relatesTo = SoapAnswer::TextAt(answer.Header(), {"RelatesTo"});
  // An answer to another message id is not an error: true, with nothing added. An answer without
  // RelatesTo is still read.
  if (!relatesTo.empty() && relatesTo != messageId) return true;
  const pugi::xml_node matches = answer.Content();
  if (SoapAnswer::LocalName(matches.name()) != "ProbeMatches") return true;
  for (pugi::xml_node m = matches.first_child(); m; m = m.next_sibling()) {
    if (SoapAnswer::LocalName(m.name()) != "ProbeMatch") continue;
    DiscoveredDevice device;
    device.endpoint = SoapAnswer::TextAt(m, {"EndpointReference", "Address"});
    device.address = FirstHttpAddress(SoapAnswer::TextAt(m, {"XAddrs"}));
    // A match without an http(s) address is dropped. One with an empty endpoint is kept. Devices
    // are appended, never cleared.
    if (device.address.empty()) continue;
    ReadScopes(SoapAnswer::TextAt(m, {"Scopes"}), device);
    devices.push_back(std::move(device));
  }
  return true;
}

bool WsDiscovery::Probe(const DiscoveryRequest& request, std::vector<DiscoveredDevice>& devices,
                        std::string& errorText) {
  devices.clear();
  // Every target is resolved before anything is sent, so one bad target fails the whole probe.
  std::vector<sockaddr_in> targets;
  for (const auto& t : request.unicastTargets) {
    sockaddr_in address{};
    if (!ResolveTarget(t, address, errorText)) {
      errorText = "Probe exception: " + errorText;
      return false;
    }
    targets.push_back(address);
  }
  // The socket is never bound. The first sendto gives it an ephemeral port, and the recv below
  // reads from that port.
  Socket socket;
  if (socket.Fd() < 0) {
    errorText = "Probe exception: no network socket: " + SystemErrorText(errno);
    return false;
  }
  const std::string messageId = UsernameToken::RandomUrnUuid();
  const std::string probe = ProbeMessage(messageId);
  std::vector<in_addr> interfaces;
  if (request.multicast) interfaces = MulticastInterfaces();
  // TTL 1 keeps multicast probes on the local network. A failing setsockopt is ignored.
  const unsigned char ttl = 1;
  ::setsockopt(socket.Fd(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);

  // Counts the datagrams that left. IP_MULTICAST_IF picks each interface in turn, and an interface
  // that refuses is skipped. With multicast off, only the unicast targets are probed.
  auto sendAll = [&]() {
    int sent = 0;
    for (const auto& t : targets)
      if (::sendto(socket.Fd(), probe.data(), probe.size(), 0,
                   reinterpret_cast<const sockaddr*>(&t), sizeof t) >= 0)
        ++sent;
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(static_cast<std::uint16_t>(request.multicastPort));
    ::inet_pton(AF_INET, kMulticastGroup, &group.sin_addr);
    for (const auto& i : interfaces) {
      if (::setsockopt(socket.Fd(), IPPROTO_IP, IP_MULTICAST_IF, &i, sizeof i) != 0) continue;
      if (::sendto(socket.Fd(), probe.data(), probe.size(), 0,
                   reinterpret_cast<const sockaddr*>(&group), sizeof group) >= 0)
        ++sent;
    }
    return sent;
  };
  // The message tells apart having nothing to send to from sends that all failed; the latter uses
  // errno as the last failing call left it.
  if (sendAll() == 0) {
    errorText = targets.empty() && interfaces.empty()
                    ? "Probe exception: no address to probe and no interface that can multicast"
                    : "Probe exception: no probe could be sent: " + SystemErrorText(errno);
    return false;
  }

  // UDP may lose the probe: it goes once more after a short while.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + request.duration;
  // A third of the duration, at most 500 ms: 3000 ms repeats at 500 ms, 900 ms at 300 ms.
  const auto repeatAt = start + std::min(request.duration / 3, std::chrono::milliseconds(500));
  bool repeated = false;
  std::size_t datagrams = 0;
  std::vector<char> buffer(65536);
  while (datagrams < kMaxDiscoveryDatagrams && devices.size() < kMaxDiscoveredDevices) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    if (!repeated && now >= repeatAt) {
      sendAll();
      repeated = true;
    }
    const auto until = repeated ? deadline : repeatAt;
    // The wait runs to the repeat time first, then to the deadline. Truncation to milliseconds can
    // give 0 just before either, so at least 1 ms is waited rather than spinning.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    pollfd p{socket.Fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait, 1)));
    if (ready <= 0) continue;
    // MSG_DONTWAIT keeps recv from blocking if the readiness is gone. The 64 KiB buffer holds any
    // IPv4 UDP datagram.
    const ssize_t n = ::recv(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n <= 0) continue;
    ++datagrams;
    std::vector<DiscoveredDevice> found;
    std::string ignored;
    // A datagram that cannot be read is one device's fault: the others still count.
    if (!ReadProbeMatches(std::string(buffer.data(), static_cast<std::size_t>(n)), messageId, found,
                          ignored))
      continue;
    for (auto& d : found) {
      // When searching one endpoint, no other device is listed, and the first match ends the probe
      // early.
      if (!request.endpoint.empty()) {
        if (!SameEndpoint(d.endpoint, request.endpoint)) continue;
        devices.push_back(std::move(d));
        return true;
      }
      // Drops the repeat probe's and other interfaces' duplicates, by exact endpoint text, or by
      // address when the answer has no endpoint.
      const bool known = std::any_of(devices.begin(), devices.end(), [&](const auto& e) {
        return d.endpoint.empty() ? e.address == d.address : e.endpoint == d.endpoint;
      });
      // The cap is checked per device because one datagram can list many matches.
      if (!known && devices.size() < kMaxDiscoveredDevices) devices.push_back(std::move(d));
    }
  }
  // True even when nothing answered: an empty list is a result.
  return true;
}

}  // namespace vistrelon
