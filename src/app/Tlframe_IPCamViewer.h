// The camera viewer frame: one camera's live picture in a widget. It owns the camera's session
// (the connection, whose reader thread decodes each image, the capture of the shown picture
// into AVI files and the reconnection of a camera that drops), on the window thread's owner,
// and reports the connection status to whoever owns it.
//
// The shown picture is the session's Image itself: each decoded image is swapped in (the reader
// decodes the next one into the memory given back), the date/time stamp is drawn into it, and
// painting reads it through a QImage over the same memory. While the camera is away the last
// picture is painted dimmed, with a line saying since when and what happens next.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "app/ConnectionStatus.h"
#include "engine/base/GreyPicture.h"
#include "engine/base/Image.h"
#include "engine/motion/MotionDetector.h"
#include "engine/picture/GreyReducer.h"
#include "engine/session/CameraSession.h"
#include "framework/Tlframe.h"

class QTimer;

namespace vistrelon {

class QtOwnerThread;

class Tlframe_IPCamViewer : public Tlframe, private CameraSession::Listener {
  Q_OBJECT

 public:
  explicit Tlframe_IPCamViewer(QWidget* parent = nullptr);
  // The session goes first: it ends the connection and completes a running capture without
  // telling the frame anything.
  ~Tlframe_IPCamViewer() override;

  // Disconnect, ClearPicture, Connect, StartReader. A failure is shown to the user
  // ("Reconnect exception: ...") and false returned.
  bool Reconnect(const std::string& url);
  // Connects to another stream of the same camera (its second stream, or back to its main one)
  // without a black gap: the last picture stays drawn until the new stream's first one.
  bool SwitchStream(const std::string& url);
  // A picture of the stream left is still drawn, waiting for the new one's first.
  bool HoldsLastPicture() const { return !held_.isNull(); }
  // Ends the connection, any further try and a running capture (without notification); the
  // last picture stays. "Disconnect exception: ..." when the reader or the capture did not end.
  bool Disconnect(std::string& errorText);
  void Disconnect();
  bool IsConnected() const { return session_->IsConnected(); }
  // The camera dropped and the frame is trying to get it back.
  bool IsReconnecting() const { return session_->IsReconnecting(); }

  // Empties the picture; HasPicture is false until the next image.
  void ClearPicture();
  bool HasPicture() const { return session_->HasPicture(); }
  bool CanCapture() const { return session_->CanCapture(); }

  // Stamps " yyyy.mm.dd hh:mm:ss " into every following image; off again after Disconnect.
  void SetEmbedDateTime(bool on) { embedDateTime_ = on; }
  bool GetEmbedDateTime() const { return embedDateTime_; }

  // On: the picture fills the frame (shape not kept); off: its own size from the top-left.
  void SetStretch(bool on);
  bool GetStretch() const { return stretch_; }
  // The size in device pixels a picture is wanted at for a picture area of the given size:
  // stretched, the area itself (a maximised tile's area is simply larger); not stretched, 0 × 0,
  // the camera's own size, as it is drawn 1:1.
  static QSize WantedPictureSize(QSize area, qreal devicePixelRatio, bool stretch);

  // On: the whole picture, as large as the frame allows, centred, with black bars; it wins over
  // stretching. Off: stretching decides.
  void SetKeepAspect(bool on);
  bool GetKeepAspect() const { return keepAspect_; }
  // The largest rectangle of the picture's shape inside the area, centred; the area itself for
  // an empty picture.
  static QRect FittedRect(QSize picture, const QRect& area);
  // The size in device pixels a picture of the camera's size is wanted at when it keeps its
  // shape; 0 × 0 (its own size) while that size is not known.
  static QSize WantedFittedSize(QSize area, qreal devicePixelRatio, QSize camera);
  // The camera's own picture size as far as the frame has seen it; empty before a picture.
  QSize CameraPictureSize() const { return cameraSize_; }

  // The shown picture as a JPEG of quality 90; an existing file is replaced.
  // "SaveSnapshot exception: ..."
  bool SaveSnapshot(const std::string& fileName, std::string& errorText);

  // Capture of the shown picture; see Capture for the rules and the failure texts.
  CaptureStartResult StartCapture(const TCaptureParamsRec& params);
  bool StopCapture(std::string& errorText, bool notify);
  bool IsCapturing() const { return session_->IsCapturing(); }

  // Motion detection on the shown pictures (before the date/time stamp is drawn into them), for
  // a view that records on motion: while an event lasts the frame draws a border. Null: off.
  void SetMotionDetection(const MotionSettings* settings);
  bool MotionDetectionOn() const { return detector_ != nullptr; }
  // An event is going on.
  bool MotionShown() const { return moving_; }
  // The colour and width of the border drawn while there is motion.
  static QColor MotionBorderColor();
  static constexpr int kMotionBorderWidth = 4;

  // The frame's one outlet for errors: the message dialog, which also logs the text.
  void ShowViewerError(const std::string& text);

  // The largest part of room beside covered (above, below, left or right of it), where text is
  // not hidden by what covers the frame; room itself when covered does not reach into it.
  static QRect RoomBeside(const QRect& room, const QRect& covered);
  // What is written over the dimmed picture while the camera is away; empty while it is not.
  QString OutageText() const;

  const Image& Picture() const { return session_->Picture(); }
  const std::string& URL() const { return session_->URL(); }
  // Images made the shown picture, and the times the widget painted a new one (several images
  // arriving between two paints are painted once).
  std::uint64_t FramesShown() const { return session_->PicturesShown(); }
  std::uint64_t FramesPainted() const { return framesPainted_; }
  const StreamStats& Stats() const { return session_->Stats(); }
  Capture& CaptureEngine() { return session_->CaptureEngine(); }
  CameraSession& Session() { return *session_; }

 signals:
  // Every status code of the connection (CS_DISCONNECTED .. CS_CAPTURESTOPPED), after the frame
  // has acted on it: the owner's connection light.
  void CameraConnectStatus(int code);
  // An event began (true) or ended (false).
  void MotionChanged(bool moving);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The session's events.
  void OnPicture(Image& picture) override;
  void OnFullPicture(Image& picture) override;
  void OnStatus(SessionStatus status) override;
  void OnOutageChanged() override;
  void OnError(const std::string& text) override;
  // Tells the session the size the picture is drawn at; on every resize and stretch change.
  void TellShownSize();
  void StampDateTime(Image& picture);
  void DetectMotion(const Image& picture);
  void SetMotionShown(bool moving);
  void PaintOutage(class QPainter& painter, const QRect& area);

  std::shared_ptr<QtOwnerThread> owner_;
  bool embedDateTime_ = false;
  bool stretch_ = false;
  bool keepAspect_ = false;
  // The camera's own size, learnt from a picture that was not brought to the size asked for,
  // and what was asked for last.
  QSize cameraSize_;
  QSize wanted_;
  std::uint64_t framesPainted_ = 0;
  // The last picture of the stream left by SwitchStream, until the new stream's first.
  QImage held_;
  std::uint64_t paintedSerial_ = 0;
  // Motion: its grey copy of each picture, and whether an event is going on.
  std::unique_ptr<MotionDetector> detector_;
  GreyReducer greyReducer_;
  GreyPicture grey_;
  bool moving_ = false;
  // Repaints the countdown once a second while the camera is away.
  QTimer* outageTicker_ = nullptr;
  // Declared last: it goes first, while the frame it reports to is still whole.
  std::unique_ptr<CameraSession> session_;
};

}  // namespace vistrelon
