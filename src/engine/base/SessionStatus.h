// What a camera's owner is told about its connection and its capture.
#pragma once

namespace vistrelon {

enum class SessionStatus {
  Disconnected,    // the connection ended (or a capture failure ended it)
  Connected,       // the reader runs and the camera answers
  CaptureStarted,  // a capture began writing
  CaptureStopped,  // a capture ended with notification
};

}  // namespace vistrelon
