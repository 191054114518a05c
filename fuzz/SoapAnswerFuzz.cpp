// libFuzzer target: the SOAP answer reader and what reads its content (faults, discovery
// matches, scopes). Whatever the bytes, reading ends with an answer or a reason, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/SoapAnswer.h"
#include "net/WsDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vistrelon::SoapAnswer answer;
  std::string error;
  if (answer.Read(text, error)) {
    // A read answer has a Body; a refused one says why.
    (void)answer.IsLoginFault();
    (void)answer.FaultText();
    (void)vistrelon::SoapAnswer::TextAt(answer.Content(), {"MediaUri", "Uri"});
  } else if (error.empty()) {
    std::abort();
  }
  std::vector<vistrelon::DiscoveredDevice> devices;
  vistrelon::WsDiscovery::ReadProbeMatches(text, "urn:uuid:1", devices, error);
  for (const auto& d : devices)
    if (d.address.rfind("http", 0) != 0) std::abort();
  return 0;
}
