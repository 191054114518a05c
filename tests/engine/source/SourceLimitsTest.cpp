// The limits of a connection where they apply: each source (HTTP multipart, a JPEG per
// request, RTSP H.264) reached through a camera session whose owner lowered the limit, so that a
// camera behaving normally exceeds it. The connection must end for that limit; a limit the
// session does not hand down, or a source does not apply, lets the camera play on.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/session/CameraSession.h"
#include "engine/thread/EventLoop.h"
#include "support/RtspCamera.h"
#include "support/TestSupport.h"

namespace vistrelon {
namespace {

using namespace std::chrono_literals;

enum class Source { kMultipart, kJpegPerRequest, kRtspH264 };
enum class Limit { kPicturePixels, kFrameBytes, kSilence };

const char* Name(Source source) {
  switch (source) {
    case Source::kMultipart:
      return "HTTP multipart";
    case Source::kJpegPerRequest:
      return "JPEG per request";
    default:
      return "RTSP H.264";
  }
}

// A camera of 320 x 240 pictures on the source's protocol. silent: an HTTP camera that answers
// and then never sends a byte; the RTSP camera is stopped after its first picture instead.
class Camera {
 public:
  Camera(Source source, bool silent) {
    if (source == Source::kRtspH264) {
      rtsp_ = std::make_unique<testsupport::RtspCamera>(
          std::vector<std::string>{"--size", "320x240", "--rate", "10"});
      url_ = rtsp_->Url();
      return;
    }
    http_ = std::make_unique<testsupport::Simulator>(
        silent ? std::vector<std::string>{"--stall"}
               : std::vector<std::string>{"--size", "320x240", "--fps", "10"});
    url_ = http_->Url(source == Source::kMultipart ? "/video.mjpg" : "/image.jpg");
  }
  ~Camera() { Continue(); }
  const std::string& Url() const { return url_; }
  // Holds the RTSP camera still: its connection stays open, nothing more comes.
  void Stop() {
    if (rtsp_ && !stopped_) stopped_ = ::kill(rtsp_->Pid(), SIGSTOP) == 0;
  }
  void Continue() {
    if (stopped_) ::kill(rtsp_->Pid(), SIGCONT);
    stopped_ = false;
  }

 private:
  std::unique_ptr<testsupport::Simulator> http_;
  std::unique_ptr<testsupport::RtspCamera> rtsp_;
  std::string url_;
  bool stopped_ = false;
};

struct Owner : CameraSession::Listener {
  void OnPicture(Image&) override {
    ++pictures;
    if (onPicture) onPicture();
  }
  int pictures = 0;
  std::function<void()> onPicture;
};

TEST(SourceLimits, EachSourceEndsTheConnectionAtEachLimit) {
  const struct {
    Source source;
    Limit limit;
    EndReason reason;
    const char* detail;  // a part of the end's detail
  } cases[] = {
      {Source::kMultipart, Limit::kPicturePixels, EndReason::FrameLimit,
       "picture too large: 320\xC3\x97"
       "240"},
      {Source::kJpegPerRequest, Limit::kPicturePixels, EndReason::FrameLimit,
       "picture too large: 320\xC3\x97"
       "240"},
      {Source::kMultipart, Limit::kFrameBytes, EndReason::FrameLimit,
       " bytes without a complete picture"},
      {Source::kJpegPerRequest, Limit::kFrameBytes, EndReason::FrameLimit,
       " bytes without a complete picture"},
      {Source::kMultipart, Limit::kSilence, EndReason::Silence, ""},
      {Source::kJpegPerRequest, Limit::kSilence, EndReason::Silence, ""},
      {Source::kRtspH264, Limit::kPicturePixels, EndReason::FrameLimit,
       "picture too large: 320\xC3\x97"
       "240"},
      {Source::kRtspH264, Limit::kFrameBytes, EndReason::FrameLimit,
       " bytes exceeds the frame limit"},
      {Source::kRtspH264, Limit::kSilence, EndReason::Silence,
       "no frame from the camera for 1.5 s"},
  };
  for (const auto& c : cases) {
    if (c.source == Source::kRtspH264) {
      SKIP_WITHOUT_PEER(testsupport::HaveRtspCamera(), "no RTSP test camera in this build");
    }
    const std::string what =
        std::string(Name(c.source)) + ", limit " + std::to_string(static_cast<int>(c.limit));
    SCOPED_TRACE(what);
    Camera camera(c.source, c.limit == Limit::kSilence);
    CameraSession::Options options;
    options.autoReconnect = false;
    StreamLimits& limits = options.source.limits;
    // Each limit lowered below what the camera sends; the others stay as they are.
    if (c.limit == Limit::kPicturePixels) limits.maxPicturePixels = 320 * 240 - 1;
    if (c.limit == Limit::kFrameBytes) limits.maxFrameBytes = 256;
    if (c.limit == Limit::kSilence) limits.silence = 1500ms;
    auto loop = std::make_shared<EventLoop>();
    Owner owner;
    CameraSession session(loop, options, &owner);
    if (c.limit == Limit::kSilence) owner.onPicture = [&] { camera.Stop(); };
    std::string error;
    ASSERT_TRUE(session.Reconnect(camera.Url(), error)) << error;
    const auto ended = [&] { return session.Stream().LastEnd().reason != EndReason::None; };
    // Far beyond each lowered limit, and below the silence limit the camera would otherwise
    // meet (30 s): a row whose limit is not applied fails here, and the next row still runs.
    if (!loop->RunUntil(ended, 20s)) {
      ADD_FAILURE() << "still connected, " << owner.pictures << " pictures";
      continue;
    }
    camera.Continue();
    const EndInfo end = session.Stream().LastEnd();
    EXPECT_EQ(end.reason, c.reason) << end.detail;
    EXPECT_NE(end.detail.find(c.detail), std::string::npos) << end.detail;
    // Only the silent RTSP camera shows a picture before its end; an HTTP camera that stalls
    // never sends one.
    if (c.limit != Limit::kSilence) {
      EXPECT_EQ(owner.pictures, 0);
    }
    session.Disconnect();
  }
}

}  // namespace
}  // namespace vistrelon
