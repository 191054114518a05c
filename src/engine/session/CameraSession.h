// One camera as its owner sees it: the connection (CameraStream), the capture of its picture
// (Capture), the last picture, and the reconnection of connections that the camera or the
// network ended. The viewer frame and the command-line tool both own one; neither wires the
// stream and the capture together itself.
//
// Everything runs on the owner thread. A connection the camera or the network ended is tried
// again after 1, 2, 4, 8, 16 and then every 30 s (ReconnectPolicy) through the normal Connect
// path, on the owner thread's timers, so no wait ever blocks it; a picture starts the count
// again. A capture running when the camera drops stays armed but writes nothing until pictures
// come again, into the same file. A try is quiet until its first picture: the owner hears
// Connected again only when the camera is really back, and nothing of a try that fails.
// With reconnection off everything is as the stream and the capture do it on their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/GreyPicture.h"
#include "engine/base/Image.h"
#include "engine/base/SessionStatus.h"
#include "engine/capture/Capture.h"
#include "engine/session/CameraStream.h"
#include "engine/session/FullPictureCache.h"
#include "engine/session/Outage.h"
#include "engine/thread/OwnerThread.h"

namespace vistrelon {

class CameraSession {
 public:
  // Given by the owner, which reads them from its settings (LoadSessionOptions); nothing in
  // the session or below it reads the settings file.
  struct Options {
    SourceOptions source;       // each connection's limits and RTSP transport
    bool autoReconnect = true;  // setting "Stream"/"AutoReconnect"
    // What is decoded until the owner says otherwise (SetShownSize, Wish): the size the
    // picture is drawn at (0 x 0: the camera's own), and whether pictures are wanted at all
    // (an owner that keeps only the camera's own frames wants none).
    int shownWidth = 0;
    int shownHeight = 0;
    bool pictures = true;
    // Each frame's small grey picture for motion detection (OnGreyPicture), also when no
    // pictures are wanted: JPEG cameras decode only its luma at 1/8 DCT scale, H.264/H.265
    // cameras decode every frame and halve its luma plane.
    bool grey = false;
  };

  // What the session tells its owner, every call on the owner thread. The defaults do
  // nothing: an owner overrides what it needs.
  class Listener {
   public:
    virtual ~Listener() = default;
    // A new picture is the shown one; the owner may draw into it (the date/time stamp) before
    // a capture writes it.
    virtual void OnPicture(Image& /*picture*/) {}
    // A full-size picture was made on demand from the last frame (FullPicture); the owner
    // draws into it what it draws into shown pictures.
    virtual void OnFullPicture(Image& /*picture*/) {}
    // The status as the owner should see it (a try stays quiet until its first picture).
    virtual void OnStatus(SessionStatus /*status*/) {}
    // The outage changed: a drop, a try starting, a picture again, giving up.
    virtual void OnOutageChanged() {}
    // A try is scheduled: why the connection ended and how long until the try.
    virtual void OnReconnectScheduled(const EndInfo& /*end*/, std::chrono::seconds /*delay*/) {}
    // A text the user must see (a capture frame that could not be written, a failed rotation).
    virtual void OnError(const std::string& /*text*/) {}
    // Each frame as the camera sent it, while the reader waits (the camera's own frames, for
    // an owner that keeps them).
    virtual void OnEncodedFrame(const EncodedFrame& /*frame*/) {}
    // With Options::grey: each frame's grey picture, right after its OnEncodedFrame. timeMs is
    // the session clock's time of its arrival, in ms since 1970 (UTC).
    virtual void OnGreyPicture(const GreyPicture& /*picture*/, std::int64_t /*timeMs*/) {}
    // Each capture file when it is opened and when it is complete.
    virtual void OnFileOpened(const std::string& /*file*/) {}
    virtual void OnFileClosed(const std::string& /*file*/, std::int64_t /*frames*/) {}
    // The camera's codec or picture size changed; a capture's next file begins now.
    virtual void OnStreamChanged(const std::string& /*text*/) {}
  };

  // listener: may be null; it must outlive the session. clock gives the wall-clock time of
  // pictures and "today" for capture rotation.
  CameraSession(std::shared_ptr<OwnerThread> owner, Options options, Listener* listener,
                Capture::Clock clock = {});
  // Ends everything like Disconnect, without telling the listener anything.
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  // The user's or the program's connect: Disconnect, ClearPicture, Connect, StartReader; the
  // URL is kept for the tries after a drop. "Reconnect exception: ...".
  bool Reconnect(const std::string& url, std::string& errorText);
  // The user's or the program's end: no further try; a running capture ends without
  // notification. "Disconnect exception: ...".
  bool Disconnect(std::string& errorText);
  void Disconnect();

  // The owner was told Connected and the connection runs.
  bool IsConnected() const;
  // The camera dropped and a try is waiting or under way.
  bool IsReconnecting() const;
  const Outage& CurrentOutage() const { return outage_; }

  const Image& Picture() const { return picture_; }
  bool HasPicture() const { return !picture_.Empty(); }
  void ClearPicture();
  bool CanCapture() const { return HasPicture() && IsConnected(); }
  std::uint64_t PicturesShown() const { return picturesShown_; }
  // The camera's own size of the shown picture (which may be decoded smaller for showing).
  int CameraWidth() const { return cameraWidth_; }
  int CameraHeight() const { return cameraHeight_; }
  // The last picture at the camera's full size in 24-bit rows, for snapshots and captures: the
  // shown picture when it is that already, else the last JPEG decoded again at full size, else
  // (an RTSP camera, a JPEG that does not decode) the shown picture brought to full size.
  // Empty without a picture.
  const Image& FullPicture();
  // The size the picture is drawn at; 0 × 0 when it is drawn at its own size. Pictures are
  // decoded at the smallest size that covers it, unless a capture needs them in full.
  void SetShownSize(int width, int height);

  CaptureStartResult StartCapture(const TCaptureParamsRec& params);
  bool StopCapture(std::string& errorText, bool notify);
  bool IsCapturing() const { return capture_.IsCapturing(); }

  bool AutoReconnect() const { return options_.autoReconnect; }
  // The URL of the last connect; kept across a drop, empty after Disconnect.
  const std::string& URL() const { return url_; }
  const StreamStats& Stats() const { return stream_.Stats(); }
  DecodeWish& Wish() { return stream_.Wish(); }
  Capture& CaptureEngine() { return capture_; }
  CameraStream& Stream() { return stream_; }

 private:
  // The session's side of its stream and its capture.
  class StreamEvents : public CameraStream::Listener {
   public:
    explicit StreamEvents(CameraSession& session) : session_(session) {}
    void OnFrame(const EncodedFrame& frame, Image* picture) override;
    void OnStatus(SessionStatus status) override;
    bool StopCaptureForDisconnect(std::string& errorText) override;
    void ClearPicture() override;

   private:
    CameraSession& session_;
  };
  class CaptureEvents : public Capture::Listener {
   public:
    explicit CaptureEvents(CameraSession& session) : session_(session) {}
    const Image& CapturePicture() override;
    void OnCaptureStatus(SessionStatus status) override;
    void OnCaptureError(const std::string& text) override;
    void OnFrameError(const std::string& text) override;
    void OnFileOpened(const std::string& file) override;
    void OnFileClosed(const std::string& file, std::int64_t frames) override;
    void OnStreamChanged(const std::string& text) override;

   private:
    CameraSession& session_;
  };

  void FrameArrived(const EncodedFrame& frame, Image* picture);
  void StreamStatus(SessionStatus status);
  bool StopCaptureOnDisconnect(std::string& errorText);
  bool WillRetry(const EndInfo& end) const;
  void ScheduleRetry(const EndInfo& end);
  void CancelRetry();
  void Retry();
  void Tell(SessionStatus status);
  void OutageChanged();
  // A capture that writes pictures gets them at full size while it runs.
  void UpdateFullSizeWish();

  std::shared_ptr<OwnerThread> owner_;
  Listener* listener_;  // never null: a listener that does nothing stands in
  Options options_;
  Capture::Clock clock_;
  Image picture_;
  std::uint64_t picturesShown_ = 0;
  int cameraWidth_ = 0;
  int cameraHeight_ = 0;
  FullPictureCache full_;
  std::string url_;
  Outage outage_;
  int attempt_ = 0;  // tries since the last picture
  std::uint32_t retryTimer_ = 0;
  bool quiet_ = false;       // the connection is a try whose Connected was not told
  bool userEnding_ = false;  // inside the user's Disconnect or Reconnect
  bool tryFailedToStart_ = false;
  StreamEvents streamEvents_{*this};
  CaptureEvents captureEvents_{*this};
  // Declared last: the stream goes first, then the capture it may still stop.
  Capture capture_;
  CameraStream stream_;
};

}  // namespace vistrelon
