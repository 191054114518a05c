// SOAP 1.2 calls over HTTP (libcurl) to one service address of an ONVIF device, with the
// WS-UsernameToken login. Each call waits at most the time limit; the answer is read within
// the size and depth limits of SoapAnswer.
#pragma once

#include <chrono>
#include <string>

#include "net/SoapAnswer.h"

namespace vistrelon {

class SoapClient {
 public:
  SoapClient() = default;
  SoapClient(std::string userName, std::string password)
      : userName_(std::move(userName)), password_(std::move(password)) {}

  // The camera's clock minus ours, added to the login's creation time so that a camera whose
  // clock is off still takes the login.
  void SetClockOffset(std::chrono::seconds offset) { clockOffset_ = offset; }
  std::chrono::seconds ClockOffset() const { return clockOffset_; }
  void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
  bool HasLogin() const { return !userName_.empty(); }

  // Posts an envelope with the body element to the address and reads the answer. withLogin
  // adds the security header (when a user name is set). False, with the failure in words, for
  // a time-out, a host that cannot be reached, a refused login, an answer that is not SOAP
  // (not an ONVIF device), or a fault (its reason).
  bool Call(const std::string& address, const std::string& action, const std::string& body,
            bool withLogin, SoapAnswer& answer, std::string& errorText) const;

  // The namespaces the request bodies use, declared on the envelope.
  static std::string Envelope(const std::string& header, const std::string& body);

 private:
  std::string userName_;
  std::string password_;
  std::chrono::seconds clockOffset_{0};
  std::chrono::milliseconds timeLimit_{10000};
};

}  // namespace vistrelon
