/*
 * Starts and stops a tile's recording through its viewer frame, with capture arguments read from
 * the settings for the tile's current object name. Before a start it checks that the frame can
 * capture, that the active-capture limit is not reached, and that no other open tile is still
 * writing files under this tile's name. The name a capture began with is kept, so a tile that has
 * moved since is still found as the holder of those files. Start and stop failures are shown as
 * messages.
 */
#include "app/TileCapture.h"

#include <QWidget>
#include <chrono>

#include "app/TformViewChild.h"
#include "app/Tlframe_IPCamViewer.h"
#include "engine/capture/CaptureCount.h"
#include "framework/DialogPresenter.h"
#include "framework/FormUtilities.h"
#include "services/CaptureDrives.h"
#include "services/Language.h"

namespace vistrelon {

TileCapture::TileCapture(const QWidget& tile, Tlframe_IPCamViewer& frame)
    : tile_(tile), frame_(frame) {}

TCaptureParamsRec TileCapture::ReadSettings() const {
  return ReadCaptureSettings(ReadCaptureSettingsTexts(), S(tile_.objectName()),
                             std::chrono::system_clock::now(), CaptureDrives());
}

// A tile that moved keeps writing the files named after its old place; a tile that now has
// that place must not begin a capture into the same files.
bool TileCapture::FilesInUse() const {
  const std::string name = S(tile_.objectName());
  for (Tlform* form : Tlform::OpenForms()) {
    auto* tile = qobject_cast<TformViewChild*>(form);
    // This tile itself is skipped; another tile counts only when it reports a capture under this
    // name.
    if (tile && tile != &tile_ && tile->CapturesAs(name)) return true;
  }
  return false;
}

void TileCapture::Start(const std::string& streamName) {
  // A refused start does nothing and shows nothing; StartRefusal gives the reason for the menu
  // tip.
  if (!frame_.CanCapture() || ActiveCaptureCount() >= kMaxActiveCaptures || FilesInUse()) return;
  TCaptureParamsRec params = ReadSettings();
  params.streamName = streamName;
  // Whether the codec compresses does not matter here.
  const CaptureStartResult started = frame_.StartCapture(params);
  if (!started) {
    DisplayMsg(started.errorText, true);
    return;
  }
  // Kept only after a successful start.
  captureName_ = params.captureName;
}

void TileCapture::Stop() {
  std::string error;
  if (!frame_.StopCapture(error, true)) DisplayMsg(error, true);
}

bool TileCapture::CapturesAs(const std::string& captureName) const {
  // A name left over from a stopped capture no longer counts, because the frame must still be
  // capturing.
  return frame_.IsCapturing() && captureName_ == captureName;
}

bool TileCapture::MayStart() const {
  return ActiveCaptureCount() <= 1 && !frame_.IsCapturing() && frame_.CanCapture() && !FilesInUse();
}

QString TileCapture::StartRefusal() const {
  // The reasons are tried in this order; when neither the limit nor the missing picture explains
  // it, the files in use are given.
  if (frame_.IsCapturing() || MayStart()) return QString();
  if (ActiveCaptureCount() >= kMaxActiveCaptures)
    return Q(FillIn(Translate("CAMERA_CAPTURE_LIMIT"), std::to_string(ActiveCaptureCount())));
  if (!frame_.CanCapture()) return TranslateQ("CAMERA_CAPTURE_NEEDS_PICTURE");
  return TranslateQ("CAMERA_CAPTURE_FILES_IN_USE");
}

}  // namespace vistrelon
