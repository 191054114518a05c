/*
 * Builds the texts about a camera connection's end. EndReasonText gives fixed English for the log,
 * and NoPictureReason maps each end reason to a translated key. OutageText assembles the tile's
 * line from the outage state, the last picture time and the reconnect time. StatusText swaps the
 * connection's protocol name into a status text.
 */
#include "engine/session/ConnectionTexts.h"

#include "services/Language.h"

namespace vistrelon {

namespace {

// The translation with its "%1" replaced.
std::string TranslateWith(const char* key, const std::string& value) {
  // Only the first "%1" is replaced; a translation without one is returned as is.
  std::string text = Translate(key);
  const auto at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// "HTTP status N" of an RTSP camera names its own protocol. The protocol's name is the same
// word in every language's text.
std::string StatusText(std::string text, const EndInfo& end) {
  // A null protocol counts as HTTP, and only the first "HTTP" is replaced: protocol "RTSP" with
  // code 454 gives "RTSP status 454".
  const std::string protocol = end.protocol ? end.protocol : "HTTP";
  const auto at = text.find("HTTP");
  if (protocol != "HTTP" && at != std::string::npos) text.replace(at, 4, protocol);
  return text;
}

std::string WithDetail(const std::string& what, const std::string& detail) {
  return detail.empty() ? what : what + ": " + detail;
}

}  // namespace

std::string EndReasonText(const EndInfo& end) {
  switch (end.reason) {
    case EndReason::None:
      return "not ended";
    case EndReason::Requested:
      return "ended on request";
    case EndReason::NetworkError:
      return WithDetail("network error", end.detail);
    case EndReason::HttpStatus:
      return StatusText("HTTP status " + std::to_string(end.statusCode), end);
    case EndReason::AuthFailed:
      return StatusText("HTTP status " + std::to_string(end.statusCode), end) +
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
  // Reached only for a reason value outside the listed ones.
  return "unknown";
}

std::string NoPictureReason(const EndInfo& end) {
  switch (end.reason) {
    case EndReason::AuthFailed:
      return Translate("CAMERA_WRONG_LOGIN");
    case EndReason::NetworkError:
    case EndReason::AnswerEnded:
      return Translate("CAMERA_REFUSED");
    case EndReason::Silence:
      return Translate("CAMERA_NO_ANSWER");
    case EndReason::FrameLimit:
    case EndReason::BadStream:
      return Translate("CAMERA_NOT_A_PICTURE");
    case EndReason::HttpStatus:
      // The protocol swap needs the translated text to contain the word HTTP.
      return StatusText(TranslateWith("CAMERA_HTTP_STATUS", std::to_string(end.statusCode)), end);
    default:
      return Translate("CAMERA_CONNECTION_FAILED");
  }
}

std::string OutageText(const Outage& outage, std::chrono::steady_clock::time_point now) {
  if (outage.state == OutageState::None) return {};
  // An outage after pictures names the last picture's time of day; otherwise it names why no
  // picture came.
  std::string text =
      outage.hadPicture
          ? TranslateWith("CAMERA_NO_PICTURE_SINCE", FormatTimeOfDay(false, outage.lastPicture))
          : TranslateWith("CAMERA_NO_PICTURE_BECAUSE", NoPictureReason(outage.end));
  switch (outage.state) {
    case OutageState::Waiting: {
      // Whole seconds left, rounded up: "in 1 s" until the try starts.
      const auto left = std::chrono::ceil<std::chrono::seconds>(outage.retryAt - now).count();
      text += " - ";
      text += left >= 1 ? TranslateWith("CAMERA_RECONNECTING_IN", std::to_string(left))
                        : Translate("CAMERA_RECONNECTING");
      break;
    }
    case OutageState::Trying:
      text += " - " + Translate("CAMERA_RECONNECTING");
      break;
    case OutageState::GaveUp:
      // Without an earlier picture, the reason is already in the opening text, so it is added only
      // after a picture.
      if (outage.hadPicture) text += " - " + NoPictureReason(outage.end);
      break;
    case OutageState::None:
      break;
  }
  return text;
}

}  // namespace vistrelon
