/*
 * Runs one camera connection. Connect opens the HTTP handles and builds a single request.
 * StartReader starts a thread that sends that request over and over, cuts JPEG images out of each
 * answer, decodes them, and hands each image and each status change to the owner thread. The
 * reader keeps its own shares of the handles and counters in a ReaderContext, and reaches the
 * CameraStream only through a weak pointer to Core plus a generation number. Hand-overs queued
 * after destruction or after ResetState are therefore dropped. Disconnect stops any capture,
 * closes the handles, waits for the reader and resets the state.
 */
#include "engine/CameraStream.h"

#include <sched.h>

#include <stdexcept>

#include "engine/JpegCodec.h"
#include "engine/JpegCutter.h"
#include "net/HttpFunctions.h"
#include "net/HttpRequest.h"
#include "services/Utilities.h"

namespace vistrelon {

// Holds only the back pointer. Queued hand-overs lock a weak pointer to it, and the destructor
// resets core_, so after that they find nothing.
struct CameraStream::Core {
  CameraStream* self;
};

namespace {

// Everything the reader thread touches; it owns a share of each, so a reader that outlives
// its stream (given up after the terminate time-out) never reaches freed memory.
struct ReaderContext {
  RequestHandle request;
  InternetHandle internet;
  ConnectionHandle connection;
  std::shared_ptr<OwnerThread> owner;
  std::function<void(Image&)> deliverFrame;  // runs on the owner thread
  std::function<void(int)> deliverStatus;    // runs on the owner thread
  std::shared_ptr<StreamStats> stats;
  std::size_t maxFrameBytes = 0;
};

constexpr std::size_t kBlockSize = 1024;

// Each outer pass sends the request once and reads its answer block by block. The thread ends on a
// failed send or read, a status outside 200-299, a terminate request or a cutter overflow, and any
// exception becomes exit code 1. Whichever way it ends, the handles are closed, CS_DISCONNECTED is
// posted and the thread is marked finished.
int ReaderThreadProc(const std::shared_ptr<ReaderContext>& ctx, ThreadFlags& flags) {
  int exitCode = 0;
  try {
    // The lambda holds ctx by value, so the delivery hooks outlive this thread if it ends before
    // the message is delivered.
    ctx->owner->Post([ctx] { ctx->deliverStatus(CS_CONNECTED); });
    JpegCutter cutter(ctx->maxFrameBytes);
    JpegDecoder decoder;
    Image image;
    std::uint8_t block[kBlockSize];
    bool stop = false;
    while (!stop) {
      // Request cycle: send (again), check the status.
      if (flags.IsTerminateRequested()) break;
      ctx->stats->requestsSent++;
      if (!ctx->request->Send()) break;
      sched_yield();
      if (flags.IsTerminateRequested()) break;
      const int status = GetHTTPStatusCode(ctx->request);
      ctx->stats->lastStatusCode = status;
      if (status < 200 || status >= 300) break;
      // Read cycle: blocks of at most 1024 bytes until the answer ends.
      for (;;) {
        std::size_t n = 0;
        if (!ctx->request->Read(block, kBlockSize, n)) {
          stop = true;
          break;
        }
        if (flags.IsTerminateRequested()) {
          stop = true;
          break;
        }
        if (n == 0) break;  // answer complete: send the same request again
        ctx->stats->bytesReceived += n;
        cutter.Append(block, n);
        std::span<const std::uint8_t> jpeg;
        // One block may complete several images; each is taken before the next read.
        while (cutter.Next(jpeg)) {
          ctx->stats->framesReceived++;
          std::string error;
          // Decoding here lets cameras decode in parallel; a bad image is skipped.
          if (!decoder.Decode(jpeg.data(), jpeg.size(), image, error)) continue;
          ctx->stats->framesDecoded++;
          ctx->stats->width = image.width;
          ctx->stats->height = image.height;
          // Capturing image by reference lets onFrame swap the pixels out. This relies on Send
          // returning only after the lambda ran, as the header's onFrame note describes.
          ctx->owner->Send([&ctx, &image] { ctx->deliverFrame(image); });
          if (flags.IsTerminateRequested()) break;
        }
        // Overflow means maxFrameBytes arrived without a complete image, so the connection ends.
        if (cutter.Overflow() || flags.IsTerminateRequested()) {
          stop = true;
          break;
        }
      }
    }
  } catch (...) {
    exitCode = 1;
  }
  // The reader closes the handles itself; Disconnect also closes them from the owner side.
  CloseInternetHandle(ctx->request);
  CloseInternetHandle(ctx->connection);
  CloseInternetHandle(ctx->internet);
  ctx->owner->Post([ctx] { ctx->deliverStatus(CS_DISCONNECTED); });
  flags.SetFinished();
  return exitCode;
}

}  // namespace

CameraStream::CameraStream(std::shared_ptr<OwnerThread> owner, StreamLimits limits)
    : owner_(std::move(owner)),
      limits_(limits),
      core_(std::make_shared<Core>(Core{this})),
      stats_(std::make_shared<StreamStats>()) {}

CameraStream::~CameraStream() {
  // The owner may be half destroyed by now: no hook reaches it any more. An owner that
  // captures disconnects itself first, so that the capture is completed.
  onFrame = nullptr;
  onStatus = nullptr;
  stopCapture = nullptr;
  clearPicture = nullptr;
  Disconnect();
  core_.reset();
}

bool CameraStream::Connect(const std::string& url, std::string& errorText) {
  try {
    url_ = url;
    std::string inner;
    if (!ConnectToURL(url, internetHandle_, connectionHandle_, urlPath_, extraInfo_, inner))
      throw std::runtime_error(inner);
    try {
      // A constructor failure becomes a null handle, so the caller sees the fixed message below
      // rather than the exception's text.
      requestHandle_ = std::make_shared<HttpRequest>(*connectionHandle_, urlPath_ + extraInfo_);
    } catch (const std::exception&) {
      requestHandle_.reset();
    }
    if (!requestHandle_)
      throw std::runtime_error(
          "A request to send data to the specified Internet host URL was denied or otherwise "
          "failed.");
    requestHandle_->SetIdleLimit(limits_.silence);
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("Connect exception: ") + e.what();
    return false;
  }
}

bool CameraStream::StartReader(std::string& errorText) {
  try {
    if (!requestHandle_) throw std::runtime_error("There is no connection to read from.");
    auto ctx = std::make_shared<ReaderContext>();
    ctx->request = requestHandle_;
    ctx->internet = internetHandle_;
    ctx->connection = connectionHandle_;
    ctx->owner = owner_;
    ctx->stats = stats_;
    ctx->maxFrameBytes = limits_.maxFrameBytes;
    // Copied by value so that each hook compares its own connection's generation with the current
    // one at delivery time.
    const std::uint64_t generation = generation_;
    std::weak_ptr<Core> core = core_;
    ctx->deliverFrame = [core, generation](Image& image) {
      auto c = core.lock();
      if (c && c->self->generation_ == generation && c->self->onFrame) c->self->onFrame(image);
    };
    ctx->deliverStatus = [core, generation](int code) {
      auto c = core.lock();
      if (c && c->self->generation_ == generation) c->self->HandleStatus(code);
    };
    // The thread lambda owns a share of ctx, so the context lives as long as the thread.
    readerThread_ = std::make_unique<TGenericThread>(
        [ctx](ThreadFlags& flags) { return ReaderThreadProc(ctx, flags); }, true,
        limits_.terminateTimeout);
    std::string inner;
    if (!readerThread_->ThreadResume(inner)) throw std::runtime_error(inner);
    return true;
  } catch (const std::exception& e) {
    // Unlike the other methods, this error text has no prefix.
    errorText = e.what();
    return false;
  }
}

void CameraStream::HandleStatus(int code) {
  switch (code) {
    case CS_DISCONNECTED:
      // Inside Disconnect the reader's last word only clears the flag; otherwise the stream
      // tidies up the ended connection itself.
      if (!disconnecting_) Disconnect();
      connected_ = false;
      break;
    case CS_CONNECTED:
      connected_ = true;
      break;
    default:
      break;
  }
  // onStatus sees every code, including capture codes that only pass through.
  if (onStatus) onStatus(code);
}

bool CameraStream::Disconnect(std::string& errorText) {
  try {
    std::string t1, t2;
    bool r1 = true;
    // The capture is stopped while the handles are still open.
    if (stopCapture) r1 = stopCapture(t1);
    CloseInternetHandle(requestHandle_);
    CloseInternetHandle(connectionHandle_);
    CloseInternetHandle(internetHandle_);
    const bool wasDisconnecting = disconnecting_;
    disconnecting_ = true;
    // While the wait runs, owner_->DeliverPending is called so queued hand-overs can run.
    // disconnecting_ stays true meanwhile, so the reader's CS_DISCONNECTED does not start a nested
    // Disconnect; the saved value is restored afterwards.
    const bool r2 = ThreadTerminate(readerThread_, t2, true, [this] { owner_->DeliverPending(); });
    disconnecting_ = wasDisconnecting;
    // When either step fails, the texts are joined and ResetState is skipped, so the handles and
    // generation stay as they are.
    if (!(r1 && r2)) throw std::runtime_error(Trim(t1 + "\r\n\r\n" + t2));
    ResetState();
    return true;
  } catch (const std::exception& e) {
    errorText = std::string("Disconnect exception: ") + e.what();
    return false;
  }
}

void CameraStream::Disconnect() {
  std::string ignored;
  Disconnect(ignored);
}

void CameraStream::ResetState() {
  // A new generation: hand-overs still queued from the old reader are dropped.
  ++generation_;
  internetHandle_.reset();
  connectionHandle_.reset();
  requestHandle_.reset();
  url_.clear();
  urlPath_.clear();
  extraInfo_.clear();
  connected_ = false;
}

bool CameraStream::Reconnect(const std::string& url, std::string& errorText) {
  try {
    std::string inner;
    if (!Disconnect(inner)) throw std::runtime_error(inner);
    if (!connected_) {
      // The shown picture is emptied before the new connection.
      if (clearPicture) clearPicture();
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
