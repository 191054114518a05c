// The camera viewer frame: one camera's live picture in a widget. It owns the camera connection
// (whose reader thread decodes each image) and the capture of the shown picture into AVI files,
// both on the window thread's owner, and reports the connection status to whoever owns it.
//
// The shown picture is the engine's Image itself: each decoded image is swapped in (the reader
// decodes the next one into the memory given back), the date/time stamp is drawn into it, and
// painting reads it through a QImage over the same memory.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/CameraStream.h"
#include "engine/Capture.h"
#include "engine/Image.h"
#include "framework/Tlframe.h"

namespace vistrelon {

class QtOwnerThread;
struct TCaptureParamsRec;

class Tlframe_IPCamViewer : public Tlframe {
  Q_OBJECT

 public:
  explicit Tlframe_IPCamViewer(QWidget* parent = nullptr);
  // Disconnects first (which completes a running capture), then lets everything go.
  ~Tlframe_IPCamViewer() override;

  // Disconnect, ClearPicture, Connect, StartReader. A failure is shown to the user
  // ("Reconnect exception: ...") and false returned.
  bool Reconnect(const std::string& url);
  // Ends the connection and a running capture (without notification); the last picture stays.
  // "Disconnect exception: ..." when the reader or the capture did not end.
  bool Disconnect(std::string& errorText);
  void Disconnect();
  bool IsConnected() const;

  // Empties the picture; HasPicture is false until the next image.
  void ClearPicture();
  bool HasPicture() const { return !picture_.Empty(); }
  bool CanCapture() const { return HasPicture() && IsConnected(); }

  // Stamps " yyyy.mm.dd hh:mm:ss " into every following image; off again after Disconnect.
  void SetEmbedDateTime(bool on) { embedDateTime_ = on; }
  bool GetEmbedDateTime() const { return embedDateTime_; }

  // On: the picture fills the frame (aspect not kept); off: its own size from the top-left.
  void SetStretch(bool on);
  bool GetStretch() const { return stretch_; }

  // The shown picture as a JPEG of quality 90; an existing file is replaced.
  // "SaveSnapshot exception: ..."
  bool SaveSnapshot(const std::string& fileName, std::string& errorText);

  // Capture of the shown picture; see Capture for the rules and the failure texts.
  bool StartCapture(const std::string& folder, const std::string& captureName,
                    const std::string& streamName, bool& compressed, std::string& errorText,
                    const std::string& codec, std::int32_t quality, std::int32_t framesPerSecond,
                    std::int32_t secondsDivisor, bool capOneCycle, std::int32_t maxDuration,
                    std::int32_t maxFileSize);
  // The same with the arguments a tile gathered from the capture settings.
  bool StartCapture(const TCaptureParamsRec& params, const std::string& streamName,
                    bool& compressed, std::string& errorText);
  bool StopCapture(std::string& errorText, bool notify);
  bool IsCapturing() const { return capture_->IsCapturing(); }

  // The frame's one outlet for errors: the message dialog, which also logs the text.
  void ShowViewerError(const std::string& text);

  const Image& Picture() const { return picture_; }
  const std::string& URL() const { return stream_->URL(); }
  // Images made the shown picture, and the times the widget painted a new one (several images
  // arriving between two paints are painted once).
  std::uint64_t FramesShown() const { return framesShown_; }
  std::uint64_t FramesPainted() const { return framesPainted_; }
  const StreamStats& Stats() const { return stream_->Stats(); }
  Capture& CaptureEngine() { return *capture_; }

 signals:
  // Every status code of the connection (CS_DISCONNECTED .. CS_CAPTURESTOPPED), after the frame
  // has acted on it: the owner's connection light.
  void CameraConnectStatus(int code);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FrameReceived(Image& image);
  void StatusReceived(int code);
  void StampDateTime();

  std::shared_ptr<QtOwnerThread> owner_;
  Image picture_;
  bool embedDateTime_ = false;
  bool stretch_ = false;
  std::uint64_t framesShown_ = 0;
  std::uint64_t framesPainted_ = 0;
  std::uint64_t paintedSerial_ = 0;
  // Declared last: they go first, the connection before the capture it may still stop.
  std::unique_ptr<Capture> capture_;
  std::unique_ptr<CameraStream> stream_;
};

}  // namespace vistrelon
