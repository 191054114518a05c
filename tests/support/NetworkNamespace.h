// Another machine on a small network, for tests of what happens when one vanishes: a network
// namespace joined to this one by a veth pair, this side 10.231.N.1, the other 10.231.N.2. A
// process started inside reaches this machine only through the pair; cutting the other side's
// link makes it vanish as a machine that loses power does (no reset, no answer), while this
// side's address stays this machine's own.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Whether network namespaces can be made here (root and the ip program).
bool HaveNetworkNamespaces();

class NetworkNamespace {
 public:
  // Throws std::runtime_error with ip's output when the namespace cannot be made.
  NetworkNamespace();
  ~NetworkNamespace();
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  // This machine's address on the pair.
  const std::string& HostAddress() const { return hostAddress_; }
  // A command run inside.
  std::vector<std::string> Inside(const std::vector<std::string>& argv) const;
  // The inside's side of the pair goes down: from now on nothing passes either way.
  void CutOff();

 private:
  std::string name_;
  std::string hostLink_;
  std::string innerLink_;
  std::string hostAddress_;
};

}  // namespace testsupport
