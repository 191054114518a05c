// WS-Discovery Probe for ONVIF network video transmitters: multicast to 239.255.255.250:3702
// on every up interface that can multicast, and unicast to given addresses for networks where
// multicast does not pass. Answers are bounded in number, size and time.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vistrelon {

// Most devices listed, and most datagrams read, by one probe.
inline constexpr std::size_t kMaxDiscoveredDevices = 256;
inline constexpr std::size_t kMaxDiscoveryDatagrams = 4096;

struct DiscoveredDevice {
  std::string endpoint;  // the endpoint reference ("urn:uuid:..."), stable across addresses
  std::string address;   // the first http(s) device service address it states
  std::string name;      // from its scopes; empty when it states none
  std::string maker;
  std::string model;
};

struct DiscoveryRequest {
  std::chrono::milliseconds duration{3000};
  bool multicast = true;
  // "IP[:PORT]" (port 3702 when none): each gets the probe directly.
  std::vector<std::string> unicastTargets;
  int multicastPort = 3702;
  // When given, only the device of this endpoint reference is listed, and the probe ends at its
  // first answer: finding one device again after its address changed.
  std::string endpoint;
};

class WsDiscovery {
 public:
  // Sends the probes and collects answers until the duration ends. False, with the reason in
  // words, when no probe could be sent at all (a bad target address, no socket, no interface).
  static bool Probe(const DiscoveryRequest& request, std::vector<DiscoveredDevice>& devices,
                    std::string& errorText);

  // The probe datagram with the message id.
  static std::string ProbeMessage(const std::string& messageId);
  // The devices a ProbeMatches datagram lists; an answer to another probe (its RelatesTo names
  // another message) or one that is not a ProbeMatches gives none. False with the reason when
  // the datagram cannot be read.
  static bool ReadProbeMatches(const std::string& datagram, const std::string& messageId,
                               std::vector<DiscoveredDevice>& devices, std::string& errorText);
  // Name, maker and model from a Scopes text.
  static void ReadScopes(const std::string& scopes, DiscoveredDevice& device);
  // Whether two endpoint references name one device: devices write the same UUID with or
  // without "urn:uuid:" and in either case. Empty names none.
  static bool SameEndpoint(const std::string& a, const std::string& b);
};

}  // namespace vistrelon
