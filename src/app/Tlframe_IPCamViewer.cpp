#include "app/Tlframe_IPCamViewer.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <stdexcept>
#include <utility>

#include "engine/JpegCodec.h"
#include "engine/StreamSettings.h"
#include "framework/DialogPresenter.h"
#include "framework/QtOwnerThread.h"
#include "services/CaptureSettings.h"

namespace vistrelon {

namespace {

// A QImage over the picture's own memory: no pixel is copied.
QImage ImageOver(Image& picture) {
  return QImage(picture.pixels.data(), picture.width, picture.height, picture.stride,
                QImage::Format_BGR888);
}
QImage ImageOver(const Image& picture) {
  return QImage(picture.pixels.data(), picture.width, picture.height, picture.stride,
                QImage::Format_BGR888);
}

}  // namespace

Tlframe_IPCamViewer::Tlframe_IPCamViewer(QWidget* parent)
    : Tlframe(parent),
      owner_(QtOwnerThread::Create()),
      capture_(std::make_unique<Capture>(owner_)),
      stream_(std::make_unique<CameraStream>(owner_, LoadStreamLimits())) {
  setObjectName("frameIPCamViewer");
  resize(260, 162);
  // The picture covers the whole frame; what it does not cover is painted black.
  setAttribute(Qt::WA_OpaquePaintEvent);

  stream_->onFrame = [this](Image& image) { FrameReceived(image); };
  stream_->onStatus = [this](int code) { StatusReceived(code); };
  stream_->stopCapture = [this](std::string& error) { return capture_->StopCapture(error, false); };
  stream_->clearPicture = [this] { ClearPicture(); };

  capture_->picture = [this]() -> const Image& { return picture_; };
  capture_->onStatus = [this](int code) { stream_->HandleStatus(code); };
  capture_->showError = [this](const std::string& text) { ShowViewerError(text); };
  capture_->onCaptureError = [this](const std::string& text) {
    // A failed rotation ends the camera's connection, not only the capture.
    Disconnect();
    stream_->HandleStatus(CS_DISCONNECTED);
    ShowViewerError(text);
  };
}

Tlframe_IPCamViewer::~Tlframe_IPCamViewer() {
  // No status may reach an owner that is going; the capture file is completed here.
  stream_->onStatus = nullptr;
  Disconnect();
}

bool Tlframe_IPCamViewer::IsConnected() const {
  return stream_->IsConnected();
}

bool Tlframe_IPCamViewer::Reconnect(const std::string& url) {
  std::string error;
  try {
    std::string inner;
    if (!Disconnect(inner)) throw std::runtime_error(inner);
    if (!stream_->Reconnect(url, error)) {
      ShowViewerError(error);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    ShowViewerError(std::string("Reconnect exception: ") + e.what());
    return false;
  }
}

bool Tlframe_IPCamViewer::Disconnect(std::string& errorText) {
  const bool ok = stream_->Disconnect(errorText);
  if (ok) embedDateTime_ = false;
  return ok;
}

void Tlframe_IPCamViewer::Disconnect() {
  std::string ignored;
  Disconnect(ignored);
}

void Tlframe_IPCamViewer::ClearPicture() {
  picture_.Clear();
  update();
}

void Tlframe_IPCamViewer::SetStretch(bool on) {
  if (stretch_ == on) return;
  stretch_ = on;
  update();
}

bool Tlframe_IPCamViewer::SaveSnapshot(const std::string& fileName, std::string& errorText) {
  return vistrelon::SaveSnapshot(picture_, fileName, errorText);
}

bool Tlframe_IPCamViewer::StartCapture(const std::string& folder, const std::string& captureName,
                                       const std::string& streamName, bool& compressed,
                                       std::string& errorText, const std::string& codec,
                                       std::int32_t quality, std::int32_t framesPerSecond,
                                       std::int32_t secondsDivisor, bool capOneCycle,
                                       std::int32_t maxDuration, std::int32_t maxFileSize) {
  return capture_->StartCapture(folder, captureName, streamName, compressed, errorText, codec,
                                quality, framesPerSecond, secondsDivisor, capOneCycle, maxDuration,
                                maxFileSize);
}

bool Tlframe_IPCamViewer::StartCapture(const TCaptureParamsRec& params,
                                       const std::string& streamName, bool& compressed,
                                       std::string& errorText) {
  return StartCapture(params.folder, params.captureName, streamName, compressed, errorText,
                      params.codec, params.quality, params.framesPerSecond, params.secondsDivisor,
                      params.capOneCycle, params.maxDuration, params.maxFileSize);
}

bool Tlframe_IPCamViewer::StopCapture(std::string& errorText, bool notify) {
  return capture_->StopCapture(errorText, notify);
}

void Tlframe_IPCamViewer::ShowViewerError(const std::string& text) {
  DisplayMsg(text, true);
}

void Tlframe_IPCamViewer::FrameReceived(Image& image) {
  // The reader waits meanwhile; it decodes its next image into the memory handed back.
  std::swap(picture_, image);
  ++framesShown_;
  if (embedDateTime_) StampDateTime();
  update();
}

void Tlframe_IPCamViewer::StampDateTime() {
  try {
    QImage target = ImageOver(picture_);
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

void Tlframe_IPCamViewer::StatusReceived(int code) {
  if (code == CS_DISCONNECTED) embedDateTime_ = false;
  emit CameraConnectStatus(code);
}

void Tlframe_IPCamViewer::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const QRect area = contentsRect();
    if (picture_.Empty()) {
      painter.fillRect(area, Qt::black);
    } else {
      const QImage source = ImageOver(std::as_const(picture_));
      if (stretch_) {
        painter.drawImage(area, source);
      } else {
        const QRect shown(area.topLeft(), QSize(std::min(picture_.width, area.width()),
                                                std::min(picture_.height, area.height())));
        painter.drawImage(shown.topLeft(), source, QRect(QPoint(0, 0), shown.size()));
        // The part of the frame the picture does not reach.
        painter.fillRect(
            QRect(shown.right() + 1, area.top(), area.right() - shown.right(), area.height()),
            Qt::black);
        painter.fillRect(
            QRect(area.left(), shown.bottom() + 1, shown.width(), area.bottom() - shown.bottom()),
            Qt::black);
      }
      if (paintedSerial_ != framesShown_) {
        paintedSerial_ = framesShown_;
        ++framesPainted_;
      }
    }
  }
  // The bevel over the edges.
  Tlframe::paintEvent(event);
}

}  // namespace vistrelon
