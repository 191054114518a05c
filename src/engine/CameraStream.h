// The connection of one camera: the HTTP handles, the reader thread that requests the camera's
// answer again and again, cuts JPEG images out of it, decodes them and hands each one to the
// owner thread, and the connection status notifications.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/GenericThread.h"
#include "engine/Image.h"
#include "engine/OwnerThread.h"
#include "net/InternetHandles.h"

namespace vistrelon {

// Status codes of a camera connection, as the owner receives them.
enum ConnectionStatus : int {
  CS_DISCONNECTED = 0,
  CS_CONNECTED = 1,
  CS_CAPTURESTARTED = 2,
  CS_CAPTURESTOPPED = 3,
};

struct StreamLimits {
  // Bytes received without a complete image before the connection ends (setting
  // "Stream"/"MaxFrameBytes").
  std::size_t maxFrameBytes = 16u << 20;
  // Pictures declaring more pixels than this are skipped like pictures that do not decode
  // (setting "Stream"/"MaxPicturePixels"); 8192 x 8192.
  std::uint64_t maxPicturePixels = 8192ull * 8192ull;
  // Longest silence of the camera before the connection ends.
  std::chrono::milliseconds silence{30000};
  // How long Disconnect waits for the reader.
  std::uint16_t terminateTimeout = 3000;
};

// Counters of the reader, readable from any thread.
struct StreamStats {
  std::atomic<std::uint64_t> bytesReceived{0};
  std::atomic<std::uint64_t> framesReceived{0};  // complete images cut out of the stream
  std::atomic<std::uint64_t> framesDecoded{0};
  std::atomic<std::uint64_t> requestsSent{0};
  std::atomic<int> lastStatusCode{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
};

class CameraStream {
 public:
  explicit CameraStream(std::shared_ptr<OwnerThread> owner, StreamLimits limits = {});
  // Disconnects first, without calling any hook.
  ~CameraStream();
  CameraStream(const CameraStream&) = delete;
  CameraStream& operator=(const CameraStream&) = delete;

  // On the owner thread, one decoded image at a time while the reader waits. The handler may
  // take the pixels (swap them with its own picture); the reader decodes the next image into
  // whatever it gets back.
  std::function<void(Image&)> onFrame;
  // On the owner thread, after the stream has handled the code itself.
  std::function<void(int)> onStatus;
  // Disconnect's first step: stop a running capture without notification.
  std::function<bool(std::string&)> stopCapture;
  // Reconnect empties the shown picture before it connects again.
  std::function<void()> clearPicture;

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
  void HandleStatus(int code);

  const std::string& URL() const { return url_; }
  const std::string& URLPath() const { return urlPath_; }
  const std::string& ExtraInfo() const { return extraInfo_; }
  const StreamStats& Stats() const { return *stats_; }
  bool HasReader() const { return readerThread_ != nullptr; }

 private:
  struct Core;
  std::shared_ptr<OwnerThread> owner_;
  StreamLimits limits_;
  std::shared_ptr<Core> core_;  // what queued hand-overs reach; expires with this object
  std::shared_ptr<StreamStats> stats_;
  std::uint64_t generation_ = 1;  // hand-overs of an earlier connection are dropped

  InternetHandle internetHandle_;
  ConnectionHandle connectionHandle_;
  RequestHandle requestHandle_;
  std::string url_;
  std::string urlPath_;
  std::string extraInfo_;
  bool connected_ = false;
  bool disconnecting_ = false;
  std::unique_ptr<TGenericThread> readerThread_;
};

}  // namespace vistrelon
