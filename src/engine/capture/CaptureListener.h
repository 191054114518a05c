// What a capture tells its owner, and the picture it asks the owner for; every call on the
// owner thread. The defaults do nothing: an owner overrides what it needs.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Image.h"
#include "engine/base/SessionStatus.h"

namespace vistrelon {

class CaptureListener {
 public:
  virtual ~CaptureListener() = default;
  // The picture shown now; each frame-pace tick of a capture that writes pictures writes it.
  virtual const Image& CapturePicture() {
    static const Image none;
    return none;
  }
  // CaptureStarted when a capture starts, CaptureStopped when one stops with notification.
  virtual void OnCaptureStatus(SessionStatus /*status*/) {}
  // A failed rotation or flush, delivered later with the failing step's text. The owner ends
  // the connection (Disconnect, Disconnected) and shows the text.
  virtual void OnCaptureError(const std::string& /*text*/) {}
  // A text the user must see (a frame that could not be written; the capture has stopped).
  virtual void OnFrameError(const std::string& /*text*/) {}
  // Each capture file when it is opened and when it is complete.
  virtual void OnFileOpened(const std::string& /*file*/) {}
  virtual void OnFileClosed(const std::string& /*file*/, std::int64_t /*frames*/) {}
  // The camera's codec or picture size changed, so the next file begins now; the text says
  // from what to what. Told before that file opens.
  virtual void OnStreamChanged(const std::string& /*text*/) {}
};

}  // namespace vistrelon
