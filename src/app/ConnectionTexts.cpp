/*
 * Builds the texts a tile shows while a camera gives no picture. NoPictureReason turns the end
 * reason into one translated cause. OutageText starts with either the time of the last picture or
 * that cause, then adds the reconnect state. Placeholders are filled by replacing only the first
 * "%1".
 */
#include "app/ConnectionTexts.h"

#include "engine/session/EndReasonText.h"
#include "services/Language.h"

namespace vistrelon {

namespace {

// The translation with its "%1" replaced.
std::string TranslateWith(const char* key, const std::string& value) {
  std::string text = Translate(key);
  const auto at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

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
      // The status code fills %1, so 401 puts "401" into the CAMERA_HTTP_STATUS text, and
      // WithStatusProtocol is also given the end info.
      return WithStatusProtocol(TranslateWith("CAMERA_HTTP_STATUS", std::to_string(end.statusCode)),
                                end);
    default:
      return Translate("CAMERA_CONNECTION_FAILED");
  }
}

std::string OutageText(const Outage& outage, std::chrono::steady_clock::time_point now) {
  if (outage.state == OutageState::None) return {};
  std::string text =
      outage.hadPicture
          ? TranslateWith("CAMERA_NO_PICTURE_SINCE", FormatTimeOfDay(false, outage.lastPicture))
          : TranslateWith("CAMERA_NO_PICTURE_BECAUSE", NoPictureReason(outage.end));
  switch (outage.state) {
    case OutageState::Waiting: {
      // Whole seconds left, rounded up: "in 1 s" until the try starts.
      const auto left = std::chrono::ceil<std::chrono::seconds>(outage.retryAt - now).count();
      text += " - ";
      // A retry time already reached gives 0 or less and the plain reconnecting text; with 0.2 s
      // left, ceil gives 1 and "in 1 s" is shown.
      text += left >= 1 ? TranslateWith("CAMERA_RECONNECTING_IN", std::to_string(left))
                        : Translate("CAMERA_RECONNECTING");
      break;
    }
    case OutageState::Trying:
      text += " - " + Translate("CAMERA_RECONNECTING");
      break;
    case OutageState::GaveUp:
      // The cause is added only when the first part showed a time, because otherwise that part
      // already holds the cause.
      if (outage.hadPicture) text += " - " + NoPictureReason(outage.end);
      break;
    case OutageState::None:
      break;
  }
  return text;
}

}  // namespace vistrelon
