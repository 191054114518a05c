// Two network namespaces joined by a virtual Ethernet pair, for tests of multicast (the loopback
// interface cannot multicast): a program run in one namespace (Prefix) sees only its end of the
// pair, so a test neither sends onto the machine's real networks nor hears their cameras.
// Names carry the process id, so test programs running at once do not meet; both namespaces,
// and with them the pair, are deleted when the object goes, also after a failed check.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The test namespaces' names: this prefix, the process id and one letter.
inline constexpr const char* kNamespacePrefix = "vtlns";
// Deletes the namespaces a test program left when it was killed before it could delete them
// (with them, the ends of their pairs).
void RemoveLeftOverNamespaces();

class NamespacePair {
 public:
  // The camera's end gets 10.231.7.2/24, the other end 10.231.7.1/24.
  NamespacePair();
  ~NamespacePair();
  NamespacePair(const NamespacePair&) = delete;
  NamespacePair& operator=(const NamespacePair&) = delete;

  // False, with the reason, where namespaces cannot be made (not root, no `ip`).
  bool Made() const { return made_; }
  const std::string& Reason() const { return reason_; }
  // The words that run a command in the camera's namespace or in the other one.
  std::vector<std::string> InCameraSide() const { return {"ip", "netns", "exec", camera_}; }
  std::vector<std::string> InProbeSide() const { return {"ip", "netns", "exec", probe_}; }
  // Gives the camera's end one more address (as a DHCP server would after a lease ran out).
  bool AddCameraAddress(const std::string& cidr);

  static constexpr const char* kCameraAddress = "10.231.7.2";
  static constexpr const char* kProbeAddress = "10.231.7.1";

 private:
  bool Run(const std::vector<std::string>& argv);
  std::string camera_, probe_;
  bool made_ = false;
  std::string reason_;
};

}  // namespace testsupport
