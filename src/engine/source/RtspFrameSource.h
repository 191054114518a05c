// The source for rtsp:// cameras: libavformat talks RTSP (TCP or UDP transport, basic or
// digest login from the URL), libavcodec decodes H.264, H.265 and MJPEG, libswscale turns the
// pictures into the engine's images: exactly the size the owner draws them at, 32-bit, while
// they are only shown; full size and 24-bit while a capture re-encodes them.
//
// Every blocking call into libavformat polls an interrupt callback, which ends it when
// Interrupt was called, the sink asks to stop, the camera has not answered within the connect
// limit, or no complete frame has come for the silence limit.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/source/FrameSource.h"
#include "engine/source/SourceOptions.h"
#include "engine/source/StreamLimits.h"

namespace vistrelon {

class RtspFrameSource : public FrameSource {
 public:
  explicit RtspFrameSource(RtspTransport transport = RtspTransport::Tcp,
                           std::chrono::milliseconds connectLimit = std::chrono::seconds(10));
  ~RtspFrameSource() override;
  RtspFrameSource(const RtspFrameSource&) = delete;
  RtspFrameSource& operator=(const RtspFrameSource&) = delete;

  // Accepts rtsp://[user[:password]@]host[:port][/path][?query]; the user name and password
  // may hold any character percent-encoded. Failure text "ConnectToURL exception: ...".
  bool Prepare(const std::string& url, const StreamLimits& limits,
               std::shared_ptr<const DecodeWish> wish, std::string& errorText) override;
  EndInfo Run(FrameSink& sink) override;
  void Interrupt() override;

 private:
  struct Session;
  static int OnInterrupt(void* opaque);
  // One connection: Connect, SetUpDecoder, then Read until it ends; each step that ends it
  // says why.
  EndInfo Stream(FrameSink& sink, Session& session);
  std::optional<EndInfo> Connect(Session& session);
  std::optional<EndInfo> SetUpDecoder(Session& session);
  EndInfo Read(FrameSink& sink, Session& session);
  EndInfo Ended(EndReason reason, int error, const std::string& what) const;

  const RtspTransport transport_;
  const std::chrono::milliseconds connectLimit_;
  std::string url_;  // as libavformat gets it, credentials percent-encoded
  std::vector<std::string> secrets_;
  std::chrono::milliseconds silenceLimit_{30000};
  std::size_t maxFrameBytes_ = 16u << 20;
  std::uint64_t maxPicturePixels_ = StreamLimits{}.maxPicturePixels;
  std::shared_ptr<const DecodeWish> wish_;
  bool prepared_ = false;

  std::atomic<bool> interrupted_{false};
  // Reader thread only (the interrupt callback runs inside libavformat's calls on it).
  FrameSink* sink_ = nullptr;
  std::chrono::steady_clock::time_point deadline_{};
  bool timedOut_ = false;
  bool connecting_ = false;
  int status_ = 0;
};

}  // namespace vistrelon
