#include "engine/session/CameraStream.h"

#include "engine/thread/ThreadCheck.h"

#include <functional>
#include <stdexcept>

#include "engine/source/FrameSourceFactory.h"
#include "services/Utilities.h"

namespace vistrelon {

struct CameraStream::Core {
  CameraStream* self;
};

namespace {

// Everything the reader thread touches; it owns a share of each, so a reader that outlives
// its stream (given up after the terminate time-out) never reaches freed memory.
struct ReaderContext {
  std::shared_ptr<FrameSource> source;
  std::shared_ptr<OwnerThread> owner;
  std::function<void(const EncodedFrame&, Image*)> deliverFrame;  // runs on the owner thread
  std::function<void(SessionStatus)> deliverStatus;               // runs on the owner thread
  std::function<void(const EndInfo&)> deliverEnd;                 // runs on the owner thread
  std::shared_ptr<StreamStats> stats;
};

// The source's way to the owner: each frame is a sent hand-over, so the source waits until
// the owner has handled it and at most one frame is in flight.
class ReaderSink : public FrameSink {
 public:
  ReaderSink(ReaderContext& ctx, ThreadFlags& flags) : ctx_(ctx), flags_(flags) {}
  void Frame(const EncodedFrame& frame, Image* picture) override {
    ctx_.stats->framesReceived++;
    if (frame.width > 0 && frame.height > 0) {
      ctx_.stats->sourceWidth = frame.width;
      ctx_.stats->sourceHeight = frame.height;
    }
    if (picture) {
      ctx_.stats->framesDecoded++;
      ctx_.stats->width = picture->width;
      ctx_.stats->height = picture->height;
    }
    if (frame.grey) ctx_.stats->greyPictures++;
    ctx_.owner->Send([this, &frame, picture] { ctx_.deliverFrame(frame, picture); });
  }
  bool StopRequested() const override { return flags_.IsTerminateRequested(); }

 private:
  ReaderContext& ctx_;
  ThreadFlags& flags_;
};

int ReaderThreadProc(const std::shared_ptr<ReaderContext>& ctx, ThreadFlags& flags) {
  int exitCode = 0;
  EndInfo end;
  try {
    ctx->owner->Post([ctx] { ctx->deliverStatus(SessionStatus::Connected); });
    ReaderSink sink(*ctx, flags);
    end = ctx->source->Run(sink);
  } catch (const std::exception& e) {
    exitCode = 1;
    end = EndInfo{EndReason::Fault, 0, e.what()};
  } catch (...) {
    exitCode = 1;
    end = EndInfo{EndReason::Fault, 0, "An unexpected failure in the reader."};
  }
  // However the source saw it: a stop that was asked for is the asker's doing.
  if (flags.IsTerminateRequested()) end.reason = EndReason::Requested;
  ctx->source->Interrupt();
  ctx->owner->Post([ctx, end] { ctx->deliverEnd(end); });
  flags.SetFinished();
  return exitCode;
}

}  // namespace

namespace {

CameraStream::Listener& NoStreamListener() {
  static CameraStream::Listener none;
  return none;
}

}  // namespace

CameraStream::CameraStream(std::shared_ptr<OwnerThread> owner, Listener* listener,
                           SourceOptions options)
    : owner_(std::move(owner)),
      listener_(listener ? listener : &NoStreamListener()),
      options_(options),
      core_(std::make_shared<Core>(Core{this})),
      stats_(std::make_shared<StreamStats>()) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
}

CameraStream::~CameraStream() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  // The owner may be half destroyed by now: nothing reaches it any more. An owner that
  // captures disconnects itself first, so that the capture is completed.
  listener_ = &NoStreamListener();
  Disconnect();
  core_.reset();
}

bool CameraStream::Connect(const std::string& url, std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  try {
    url_ = url;
    lastEnd_ = EndInfo{};
    auto source = CreateFrameSource(url, stats_, options_);
    std::string inner;
    if (!source->Prepare(url, options_.limits, wish_, inner)) throw std::runtime_error(inner);
    source_ = std::move(source);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("Connect exception: ") + e.what();
    return false;
  }
}

bool CameraStream::StartReader(std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  try {
    if (!source_) throw std::runtime_error("There is no connection to read from.");
    auto ctx = std::make_shared<ReaderContext>();
    ctx->source = source_;
    ctx->owner = owner_;
    ctx->stats = stats_;
    const std::uint64_t generation = generation_;
    std::weak_ptr<Core> core = core_;
    ctx->deliverFrame = [core, generation](const EncodedFrame& frame, Image* picture) {
      auto c = core.lock();
      if (c && c->self->generation_ == generation) c->self->listener_->OnFrame(frame, picture);
    };
    ctx->deliverStatus = [core, generation](SessionStatus status) {
      auto c = core.lock();
      if (c && c->self->generation_ == generation) c->self->HandleStatus(status);
    };
    ctx->deliverEnd = [core, generation](const EndInfo& end) {
      auto c = core.lock();
      if (c && c->self->generation_ == generation) c->self->ReaderEnded(end);
    };
    readerThread_ = std::make_unique<TGenericThread>(
        [ctx](ThreadFlags& flags) { return ReaderThreadProc(ctx, flags); }, true,
        options_.limits.terminateTimeout);
    std::string inner;
    if (!readerThread_->ThreadResume(inner)) throw std::runtime_error(inner);
    return true;
  } catch (const std::exception& e) {
    errorText = e.what();
    return false;
  }
}

void CameraStream::ReaderEnded(const EndInfo& end) {
  lastEnd_ = end;
  HandleStatus(SessionStatus::Disconnected);
}

void CameraStream::HandleStatus(SessionStatus status) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  switch (status) {
    case SessionStatus::Disconnected:
      // Inside Disconnect the reader's last word only clears the flag; otherwise the stream
      // tidies up the ended connection itself.
      if (!disconnecting_) Disconnect();
      connected_ = false;
      break;
    case SessionStatus::Connected:
      connected_ = true;
      break;
    case SessionStatus::CaptureStarted:
    case SessionStatus::CaptureStopped:
      break;
  }
  listener_->OnStatus(status);
}

bool CameraStream::Disconnect(std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  try {
    std::string t1, t2;
    const bool r1 = listener_->StopCaptureForDisconnect(t1);
    const bool hadSource = source_ != nullptr;
    // Closes what the reader is blocked on, so it leaves its loop.
    if (source_) source_->Interrupt();
    const bool wasDisconnecting = disconnecting_;
    disconnecting_ = true;
    const bool r2 = ThreadTerminate(readerThread_, t2, true, [this] { owner_->DeliverPending(); });
    disconnecting_ = wasDisconnecting;
    // A reader given up before its last word arrived still ended on request.
    if (hadSource && lastEnd_.reason == EndReason::None) lastEnd_.reason = EndReason::Requested;
    if (!(r1 && r2)) throw std::runtime_error(Trim(t1 + "\r\n\r\n" + t2));
    ResetState();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("Disconnect exception: ") + e.what();
    return false;
  }
}

void CameraStream::Disconnect() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  std::string ignored;
  Disconnect(ignored);
}

void CameraStream::ResetState() {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  // A new generation: hand-overs still queued from the old reader are dropped.
  ++generation_;
  source_.reset();
  url_.clear();
  connected_ = false;
}

bool CameraStream::Reconnect(const std::string& url, std::string& errorText) {
  VISTRELON_ASSERT_OWNER_THREAD(owner_);
  try {
    std::string inner;
    if (!Disconnect(inner)) throw std::runtime_error(inner);
    if (!connected_) {
      listener_->ClearPicture();
      if (!Connect(url, inner)) throw std::runtime_error(inner);
      if (!StartReader(inner)) throw std::runtime_error(inner);
    }
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("Reconnect exception: ") + e.what();
    return false;
  }
}

}  // namespace vistrelon
