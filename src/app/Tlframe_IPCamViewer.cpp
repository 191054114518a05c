#include "app/Tlframe_IPCamViewer.h"

#include "app/TformPTZ.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/ConnectionTexts.h"
#include "engine/codec/JpegCodec.h"
#include "framework/DialogPresenter.h"
#include "framework/QtOwnerThread.h"
#include "shared/SessionSettings.h"

namespace vistrelon {

namespace {

// 32-bit B,G,R,X is the byte order of RGB32 on a little-endian machine, which the painter
// draws with a plain copy.
QImage::Format QtFormat(const Image& picture) {
  return picture.format == PixelFormat::kBgrx32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
}

// A QImage over the picture's own memory: no pixel is copied.
QImage ImageOver(Image& picture) {
  return QImage(picture.pixels.data(), picture.width, picture.height, picture.stride,
                QtFormat(picture));
}
QImage ImageOver(const Image& picture) {
  return QImage(picture.pixels.data(), picture.width, picture.height, picture.stride,
                QtFormat(picture));
}

}  // namespace

Tlframe_IPCamViewer::Tlframe_IPCamViewer(QWidget* parent)
    : Tlframe(parent),
      owner_(QtOwnerThread::Create()),
      session_(std::make_unique<CameraSession>(owner_, LoadSessionOptions(),
                                               static_cast<CameraSession::Listener*>(this))) {
  setObjectName("frameIPCamViewer");
  resize(260, 162);
  // The picture covers the whole frame; what it does not cover is painted black.
  setAttribute(Qt::WA_OpaquePaintEvent);

  outageTicker_ = new QTimer(this);
  outageTicker_->setInterval(1000);
  connect(outageTicker_, &QTimer::timeout, this, [this] { update(); });
}

Tlframe_IPCamViewer::~Tlframe_IPCamViewer() {
  // No status may reach an owner that is going; the capture file is completed here.
  session_.reset();
}

bool Tlframe_IPCamViewer::Reconnect(const std::string& url) {
  std::string error;
  embedDateTime_ = false;
  // Another camera may have another shape: its first picture comes at its own size.
  cameraSize_ = QSize();
  TellShownSize();
  const bool ok = session_->Reconnect(url, error);
  update();
  if (!ok) ShowViewerError(error);
  return ok;
}

bool Tlframe_IPCamViewer::SwitchStream(const std::string& url) {
  // Kept aside first: ending the old reader may still hand over its last picture, which the
  // new stream then clears.
  QImage last = HasPicture() ? ImageOver(session_->Picture()).copy() : QImage();
  const bool ok = Reconnect(url);
  held_ = ok ? std::move(last) : QImage();
  update();
  return ok;
}

bool Tlframe_IPCamViewer::Disconnect(std::string& errorText) {
  const bool ok = session_->Disconnect(errorText);
  if (ok) embedDateTime_ = false;
  held_ = QImage();
  if (detector_) detector_->Reset();
  SetMotionShown(false);
  return ok;
}

void Tlframe_IPCamViewer::Disconnect() {
  std::string ignored;
  Disconnect(ignored);
}

void Tlframe_IPCamViewer::ClearPicture() {
  held_ = QImage();
  session_->ClearPicture();
  update();
}

void Tlframe_IPCamViewer::SetStretch(bool on) {
  if (stretch_ == on) return;
  stretch_ = on;
  TellShownSize();
  update();
}

QSize Tlframe_IPCamViewer::WantedPictureSize(QSize area, qreal devicePixelRatio, bool stretch) {
  // Not stretched, the picture is drawn 1:1: it is wanted at its own size.
  if (!stretch || area.isEmpty()) return QSize(0, 0);
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  return QSize(static_cast<int>(std::ceil(area.width() * ratio - 1e-6)),
               static_cast<int>(std::ceil(area.height() * ratio - 1e-6)));
}

void Tlframe_IPCamViewer::SetKeepAspect(bool on) {
  if (keepAspect_ == on) return;
  keepAspect_ = on;
  TellShownSize();
  update();
}

QRect Tlframe_IPCamViewer::FittedRect(QSize picture, const QRect& area) {
  if (picture.isEmpty() || area.isEmpty()) return area;
  const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
  return QRect(area.left() + (area.width() - fitted.width()) / 2,
               area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

QSize Tlframe_IPCamViewer::WantedFittedSize(QSize area, qreal devicePixelRatio, QSize camera) {
  if (camera.isEmpty() || area.isEmpty()) return QSize(0, 0);
  const QSize device = WantedPictureSize(area, devicePixelRatio, true);
  return camera.scaled(device, Qt::KeepAspectRatio);
}

void Tlframe_IPCamViewer::TellShownSize() {
  const QSize area = contentsRect().size();
  wanted_ = keepAspect_ ? WantedFittedSize(area, devicePixelRatioF(), cameraSize_)
                        : WantedPictureSize(area, devicePixelRatioF(), stretch_);
  session_->SetShownSize(wanted_.width(), wanted_.height());
}

void Tlframe_IPCamViewer::resizeEvent(QResizeEvent* event) {
  Tlframe::resizeEvent(event);
  TellShownSize();
}

bool Tlframe_IPCamViewer::SaveSnapshot(const std::string& fileName, std::string& errorText) {
  // The camera's full picture, whatever size the tile shows it at.
  return vistrelon::SaveSnapshot(session_->FullPicture(), fileName, errorText);
}

CaptureStartResult Tlframe_IPCamViewer::StartCapture(const TCaptureParamsRec& params) {
  return session_->StartCapture(params);
}

bool Tlframe_IPCamViewer::StopCapture(std::string& errorText, bool notify) {
  return session_->StopCapture(errorText, notify);
}

void Tlframe_IPCamViewer::ShowViewerError(const std::string& text) {
  DisplayMsg(text, true);
}

QString Tlframe_IPCamViewer::OutageText() const {
  return QString::fromStdString(
      vistrelon::OutageText(session_->CurrentOutage(), std::chrono::steady_clock::now()));
}

void Tlframe_IPCamViewer::OnPicture(Image& picture) {
  // A picture that is not of the size asked for is the camera's own: its shape.
  const QSize size(picture.width, picture.height);
  if (!size.isEmpty() && size != wanted_ && size != cameraSize_) {
    cameraSize_ = size;
    if (keepAspect_) TellShownSize();
  }
  if (detector_) DetectMotion(picture);
  if (embedDateTime_) StampDateTime(picture);
  held_ = QImage();
  update();
}

void Tlframe_IPCamViewer::SetMotionDetection(const MotionSettings* settings) {
  if (settings)
    detector_ = std::make_unique<MotionDetector>(*settings);
  else
    detector_.reset();
  SetMotionShown(false);
}

QColor Tlframe_IPCamViewer::MotionBorderColor() {
  return QColor(255, 96, 0);
}

void Tlframe_IPCamViewer::DetectMotion(const Image& picture) {
  // The shown picture is small already (a tile's size); a maximised one is halved down to
  // about the same size, and the detector starts learning again when the size changes.
  greyReducer_.FromImage(picture, grey_);
  if (grey_.Empty()) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  const MotionDecision decision = detector_->Feed(grey_, now);
  SetMotionShown(decision.moving);
}

void Tlframe_IPCamViewer::SetMotionShown(bool moving) {
  if (moving == moving_) return;
  moving_ = moving;
  update();
  emit MotionChanged(moving);
}

void Tlframe_IPCamViewer::OnFullPicture(Image& picture) {
  if (embedDateTime_) StampDateTime(picture);
}

void Tlframe_IPCamViewer::OnError(const std::string& text) {
  ShowViewerError(text);
}

void Tlframe_IPCamViewer::StampDateTime(Image& picture) {
  try {
    QImage target = ImageOver(picture);
    QPainter painter(&target);
    const QString text =
        (" " + QDateTime::currentDateTime().toString("yyyy.MM.dd hh:mm:ss") + " ").left(50);
    painter.setFont(QApplication::font());
    const QFontMetrics metrics(painter.font());
    const QRect box(0, 0, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  } catch (...) {
    // The picture stays as decoded.
  }
}

void Tlframe_IPCamViewer::OnStatus(SessionStatus status) {
  // A drop that is being mended keeps the stamp: the capture armed through it goes on with it.
  if (status == SessionStatus::Disconnected && !session_->IsReconnecting()) embedDateTime_ = false;
  emit CameraConnectStatus(ConnectionStatusCode(status));
}

void Tlframe_IPCamViewer::OnOutageChanged() {
  // Pictures after an outage may show another scene (the camera moved, night came).
  if (detector_ && !session_->IsConnected()) {
    detector_->Reset();
    SetMotionShown(false);
  }
  if (session_->IsReconnecting())
    outageTicker_->start();
  else
    outageTicker_->stop();
  update();
}

QRect Tlframe_IPCamViewer::RoomBeside(const QRect& room, const QRect& covered) {
  if (!room.intersects(covered)) return room;
  const QRect bands[] = {
      QRect(QPoint(room.left(), room.top()), QPoint(room.right(), covered.top() - 1)),
      QRect(QPoint(room.left(), covered.bottom() + 1), QPoint(room.right(), room.bottom())),
      QRect(QPoint(room.left(), room.top()), QPoint(covered.left() - 1, room.bottom())),
      QRect(QPoint(covered.right() + 1, room.top()), QPoint(room.right(), room.bottom())),
  };
  QRect best;
  for (const QRect& band : bands) {
    const QRect inside = band.intersected(room);
    if (inside.isValid() && static_cast<long long>(inside.width()) * inside.height() >
                                static_cast<long long>(best.width()) * best.height())
      best = inside;
  }
  // A palette covering the whole tile leaves no room: the text goes where it always did.
  return best.isValid() ? best : room;
}

void Tlframe_IPCamViewer::PaintOutage(QPainter& painter, const QRect& area) {
  const QString text = OutageText();
  if (text.isEmpty()) return;
  // The picture is old: dimmed, so that nobody takes it for live.
  painter.fillRect(area, QColor(0, 0, 0, 128));
  QRect room = area.adjusted(6, 6, -6, -6);
  // The viewer's pan/tilt/zoom palette floats over the tiles: the text goes beside it.
  for (const TformPTZ* palette : window()->findChildren<TformPTZ*>()) {
    if (!palette->isVisible()) continue;
    const QRect covered(mapFromGlobal(palette->mapToGlobal(QPoint(0, 0))), palette->size());
    room = RoomBeside(room, covered);
  }
  const int flags = Qt::AlignCenter | Qt::TextWordWrap;
  const QRect used = painter.boundingRect(room, flags, text);
  painter.fillRect(used.adjusted(-4, -2, 4, 2), QColor(0, 0, 0, 160));
  painter.setPen(QColor(255, 255, 160));
  painter.drawText(room, flags, text);
}

void Tlframe_IPCamViewer::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const QRect area = contentsRect();
    const Image& picture = session_->Picture();
    if (picture.Empty() && !held_.isNull()) {
      // The stream left, until the new one's first picture.
      painter.fillRect(area, Qt::black);
      painter.drawImage(keepAspect_ ? FittedRect(held_.size(), area) : area, held_);
    } else if (picture.Empty()) {
      painter.fillRect(area, Qt::black);
    } else {
      QImage source = ImageOver(picture);
      const QSize exact = WantedPictureSize(area.size(), devicePixelRatioF(), true);
      if (keepAspect_) {
        const QSize shape = cameraSize_.isEmpty() ? source.size() : cameraSize_;
        const QRect fitted = FittedRect(shape, area);
        if (source.size() == WantedFittedSize(area.size(), devicePixelRatioF(), shape)) {
          // Already brought to the drawn size on the reader thread: a plain copy.
          source.setDevicePixelRatio(devicePixelRatioF());
          painter.drawImage(fitted.topLeft(), source);
        } else {
          painter.drawImage(fitted, source);
        }
        // The bars beside or above and below the picture.
        const QRegion bars = QRegion(area).subtracted(QRegion(fitted));
        for (const QRect& bar : bars) painter.fillRect(bar, Qt::black);
      } else if (stretch_ && source.size() == exact) {
        // Already brought to the drawn size on the reader thread: a plain copy.
        source.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(area.topLeft(), source);
      } else if (stretch_) {
        painter.drawImage(area, source);
      } else {
        const QRect shown(area.topLeft(), QSize(std::min(picture.width, area.width()),
                                                std::min(picture.height, area.height())));
        painter.drawImage(shown.topLeft(), source, QRect(QPoint(0, 0), shown.size()));
        // The part of the frame the picture does not reach.
        painter.fillRect(
            QRect(shown.right() + 1, area.top(), area.right() - shown.right(), area.height()),
            Qt::black);
        painter.fillRect(
            QRect(area.left(), shown.bottom() + 1, shown.width(), area.bottom() - shown.bottom()),
            Qt::black);
      }
      if (paintedSerial_ != session_->PicturesShown()) {
        paintedSerial_ = session_->PicturesShown();
        ++framesPainted_;
      }
    }
    PaintOutage(painter, area);
    if (moving_) {
      // Inside the frame's edge, over the picture: seen at a glance in a wall of sixteen.
      const int w = kMotionBorderWidth;
      painter.setPen(QPen(MotionBorderColor(), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(area.adjusted(w / 2, w / 2, -(w - w / 2), -(w - w / 2)));
    }
  }
  // The bevel over the edges.
  Tlframe::paintEvent(event);
}

}  // namespace vistrelon
