#include "support/NetworkNamespace.h"

#include <unistd.h>

#include <stdexcept>

#include "support/NetworkNamespaces.h"
#include "support/TestSupport.h"

namespace testsupport {

namespace {

void Ip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  if (RunCommand(argv, output) != 0) {
    std::string command;
    for (const auto& a : argv) command += a + " ";
    throw std::runtime_error(command + "failed: " + output);
  }
}

}  // namespace

bool HaveNetworkNamespaces() {
  return ::geteuid() == 0 && HaveProgram("ip");
}

NetworkNamespace::NetworkNamespace() {
  // Names and a subnet of this process's own, so that test programs running side by side do not
  // meet (interface names hold at most 15 characters). Deleting the namespace deletes the pair,
  // so one left by a killed test program goes with the others' leftovers.
  RemoveLeftOverNamespaces();
  const std::string id = std::to_string(::getpid());
  name_ = kNamespacePrefix + id + "h";
  hostLink_ = "vsh" + id;
  innerLink_ = "vsn" + id;
  const std::string subnet = "10.231." + std::to_string(::getpid() % 250) + ".";
  hostAddress_ = subnet + "1";
  Ip({"netns", "add", name_});
  try {
    Ip({"link", "add", hostLink_, "type", "veth", "peer", "name", innerLink_});
    Ip({"link", "set", innerLink_, "netns", name_});
    Ip({"addr", "add", hostAddress_ + "/30", "dev", hostLink_});
    Ip({"link", "set", hostLink_, "up"});
    Ip({"netns", "exec", name_, "ip", "addr", "add", subnet + "2/30", "dev", innerLink_});
    Ip({"netns", "exec", name_, "ip", "link", "set", innerLink_, "up"});
    Ip({"netns", "exec", name_, "ip", "link", "set", "lo", "up"});
  } catch (...) {
    std::string ignored;
    RunCommand({"ip", "link", "del", hostLink_}, ignored);
    RunCommand({"ip", "netns", "del", name_}, ignored);
    throw;
  }
}

NetworkNamespace::~NetworkNamespace() {
  std::string ignored;
  // Deleting one end of the pair deletes both.
  RunCommand({"ip", "link", "del", hostLink_}, ignored);
  RunCommand({"ip", "netns", "del", name_}, ignored);
}

std::vector<std::string> NetworkNamespace::Inside(const std::vector<std::string>& argv) const {
  std::vector<std::string> all = {"ip", "netns", "exec", name_};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

void NetworkNamespace::CutOff() {
  Ip({"netns", "exec", name_, "ip", "link", "set", innerLink_, "down"});
}

}  // namespace testsupport
