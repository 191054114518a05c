/*
 * Turns an EndInfo into a short English line for each end reason; the status cases go through
 * WithStatusProtocol, and most of the others append the source's detail after a colon.
 */
#include "engine/session/EndReasonText.h"

namespace vistrelon {

namespace {

std::string WithDetail(const std::string& what, const std::string& detail) {
  // An empty detail leaves the bare reason, so "network error" never ends in a dangling colon.
  return detail.empty() ? what : what + ": " + detail;
}

}  // namespace

std::string WithStatusProtocol(std::string text, const EndInfo& end) {
  // A null protocol counts as HTTP, and then the text stays as it is.
  const std::string protocol = end.protocol ? end.protocol : "HTTP";
  const auto at = text.find("HTTP");
  // Only the first "HTTP" is replaced: with protocol "RTSP" and status 454, "HTTP status 454"
  // becomes "RTSP status 454".
  if (protocol != "HTTP" && at != std::string::npos) text.replace(at, 4, protocol);
  return text;
}

std::string EndReasonText(const EndInfo& end) {
  switch (end.reason) {
    case EndReason::None:
      return "not ended";
    case EndReason::Requested:
      return "ended on request";
    case EndReason::NetworkError:
      return WithDetail("network error", end.detail);
    case EndReason::HttpStatus:
      return WithStatusProtocol("HTTP status " + std::to_string(end.statusCode), end);
    case EndReason::AuthFailed:
      return WithStatusProtocol("HTTP status " + std::to_string(end.statusCode), end) +
             ": wrong user name or password";
    case EndReason::Silence:
      return WithDetail("silence limit", end.detail);
    case EndReason::FrameLimit:
      return WithDetail("frame limit", end.detail);
    case EndReason::AnswerEnded:
      return WithDetail("the camera ended its answer and took no further request", end.detail);
    case EndReason::BadStream:
      return WithDetail("not a camera picture", end.detail);
    case EndReason::Fault:
      return WithDetail("reader failure", end.detail);
  }
  // Reached only for a reason value that none of the cases above names.
  return "unknown";
}

}  // namespace vistrelon
