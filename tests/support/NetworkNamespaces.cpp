/*
 * Builds and removes the namespace pair by running `ip` commands, each with a 20-second limit. The
 * constructor first clears namespaces left by dead test programs, then names both namespaces from
 * the process id and builds them step by step, stopping at the first failing step. made_ is true
 * only when every step succeeded, and Run leaves the failing command and its output in reason_.
 * The destructor deletes each namespace that got a name, whether or not building finished.
 */
#include "support/NetworkNamespaces.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "support/TestSupport.h"

namespace testsupport {

void RemoveLeftOverNamespaces() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
    const std::string name = entry.path().filename().string();
    // Skips names without the prefix and names too short to hold the prefix, at least one digit
    // and the final letter (five, one and one characters).
    if (name.rfind(kNamespacePrefix, 0) != 0 || name.size() < 7) continue;
    // The pid lies between the five-character prefix and the final letter: "vtlns1234c" gives
    // substr(5, 4), which is "1234".
    const long pid = std::atol(name.substr(5, name.size() - 6).c_str());
    // Signal 0 only checks that the process exists, and ESRCH means it does not. A name that
    // yields no pid is deleted too, but a living process we may not signal (EPERM) keeps its
    // namespaces.
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      std::string out;
      // A failed delete is ignored, and the next test program tries again.
      RunCommand({"ip", "netns", "delete", name}, out, std::chrono::seconds(20));
    }
  }
}

// Because the constructor chains its calls with &&, reason_ ends up holding the first command that
// failed.
bool NamespacePair::Run(const std::vector<std::string>& argv) {
  std::string out;
  if (RunCommand(argv, out, std::chrono::seconds(20)) == 0) return true;
  reason_ = "cannot make the network namespaces:";
  for (const auto& a : argv) reason_ += " " + a;
  reason_ += ": " + out;
  return false;
}

NamespacePair::NamespacePair() {
  if (::geteuid() != 0) {
    reason_ = "network namespaces need root";
    return;
  }
  if (!HaveProgram("ip")) {
    reason_ = "network namespaces need `ip` (iproute2)";
    return;
  }
  RemoveLeftOverNamespaces();
  const std::string id = kNamespacePrefix + std::to_string(::getpid());
  camera_ = id + "c";
  probe_ = id + "p";
  // Names were taken: the namespaces exist from here on, and the destructor deletes them.
  made_ = Run({"ip", "netns", "add", camera_}) && Run({"ip", "netns", "add", probe_}) &&
          Run({"ip", "-n", camera_, "link", "add", "cam0", "type", "veth", "peer", "name", "probe0",
               "netns", probe_}) &&
          Run({"ip", "-n", camera_, "addr", "add", std::string(kCameraAddress) + "/24", "dev",
               "cam0"}) &&
          Run({"ip", "-n", probe_, "addr", "add", std::string(kProbeAddress) + "/24", "dev",
               "probe0"}) &&
          Run({"ip", "-n", camera_, "link", "set", "cam0", "up"}) &&
          Run({"ip", "-n", probe_, "link", "set", "probe0", "up"});
}

bool NamespacePair::AddCameraAddress(const std::string& cidr) {
  // Fails at once when the pair was never fully built, without running `ip`.
  return made_ && Run({"ip", "-n", camera_, "addr", "add", cidr, "dev", "cam0"});
}

NamespacePair::~NamespacePair() {
  std::string out;
  // Deleting a namespace deletes its end of the pair, and with it the other end.
  for (const auto& name : {camera_, probe_})
    if (!name.empty()) RunCommand({"ip", "netns", "delete", name}, out, std::chrono::seconds(20));
}

}  // namespace testsupport
