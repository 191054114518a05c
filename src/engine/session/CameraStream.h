// The connection of one camera: the frame source that its URL's scheme picks, the reader thread
// that runs it and hands each frame to the owner thread, and the connection status
// notifications. At most one frame is in flight: the reader waits until the owner has handled
// it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Image.h"
#include "engine/base/SessionStatus.h"
#include "engine/source/FrameSource.h"
#include "engine/source/SourceOptions.h"
#include "engine/source/StreamStats.h"
#include "engine/thread/GenericThread.h"
#include "engine/thread/OwnerThread.h"

namespace vistrelon {

class CameraStream {
 public:
  // What the stream tells its owner, every call on the owner thread. The defaults do
  // nothing: an owner overrides what it needs.
  class Listener {
   public:
    virtual ~Listener() = default;
    // One frame at a time while the reader waits: the frame as the camera sent it and its
    // decoded picture, or null when it did not decode or no picture was wished for. The
    // listener may take the picture's pixels (swap them with its own picture); the reader
    // decodes the next frame into whatever it gets back.
    virtual void OnFrame(const EncodedFrame& /*frame*/, Image* /*picture*/) {}
    // After the stream has handled the status itself.
    virtual void OnStatus(SessionStatus /*status*/) {}
    // Disconnect's first step: stop a running capture without notification.
    virtual bool StopCaptureForDisconnect(std::string& /*errorText*/) { return true; }
    // Reconnect empties the shown picture before it connects again.
    virtual void ClearPicture() {}
  };

  // listener: may be null (nothing is told); it must outlive the stream.
  CameraStream(std::shared_ptr<OwnerThread> owner, Listener* listener, SourceOptions options = {});
  // Disconnects first, without telling the listener anything.
  ~CameraStream();
  CameraStream(const CameraStream&) = delete;
  CameraStream& operator=(const CameraStream&) = delete;

  // Picks and prepares the source for the URL; sends nothing. "Connect exception: ...".
  bool Connect(const std::string& url, std::string& errorText);
  bool StartReader(std::string& errorText);
  // Disconnect, Connect, StartReader. Failure text "Reconnect exception: ...".
  bool Reconnect(const std::string& url, std::string& errorText);
  bool Disconnect(std::string& errorText);
  void Disconnect();
  bool IsConnected() const { return connected_; }
  void ResetState();

  // Status notifications of the owner's own making (capture started or stopped, a capture
  // failure), handled exactly like the reader's.
  void HandleStatus(SessionStatus status);

  // Why the last connection ended: Requested when Disconnect ended it, None while it runs.
  const EndInfo& LastEnd() const { return lastEnd_; }
  // What the owner wants decoded; read by the reader before each frame.
  DecodeWish& Wish() { return *wish_; }

  const std::string& URL() const { return url_; }
  const StreamStats& Stats() const { return *stats_; }
  bool HasReader() const { return readerThread_ != nullptr; }

 private:
  struct Core;
  void ReaderEnded(const EndInfo& end);

  std::shared_ptr<OwnerThread> owner_;
  Listener* listener_;  // never null: a listener that does nothing stands in
  SourceOptions options_;
  std::shared_ptr<Core> core_;  // what queued hand-overs reach; expires with this object
  std::shared_ptr<StreamStats> stats_;
  std::shared_ptr<DecodeWish> wish_ = std::make_shared<DecodeWish>();
  std::uint64_t generation_ = 1;  // hand-overs of an earlier connection are dropped

  std::shared_ptr<FrameSource> source_;
  std::string url_;
  bool connected_ = false;
  bool disconnecting_ = false;
  EndInfo lastEnd_;
  std::unique_ptr<TGenericThread> readerThread_;
};

}  // namespace vistrelon
