#include "engine/source/HttpFrameSource.h"

#include <sched.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/codec/JpegCodec.h"
#include "engine/codec/JpegCutter.h"
#include "engine/codec/JpegGreyDecoder.h"
#include "engine/picture/NearestScale.h"
#include "net/HttpFunctions.h"
#include "net/HttpRequest.h"

namespace vistrelon {

namespace {

constexpr std::size_t kBlockSize = 1024;
constexpr std::chrono::milliseconds kFirstPause{100};
constexpr std::chrono::milliseconds kLongestPause{2000};

std::string Seconds(std::chrono::milliseconds ms) {
  const auto s = ms.count() / 1000;
  return s >= 1 ? std::to_string(s) + " s" : std::to_string(ms.count()) + " ms";
}

}  // namespace

HttpFrameSource::HttpFrameSource(std::shared_ptr<StreamStats> stats)
    : stats_(stats ? std::move(stats) : std::make_shared<StreamStats>()) {}

HttpFrameSource::~HttpFrameSource() {
  CloseInternetHandle(requestHandle_);
  CloseInternetHandle(connectionHandle_);
  CloseInternetHandle(internetHandle_);
}

std::chrono::milliseconds HttpFrameSource::NextPause(std::chrono::milliseconds previous) {
  if (previous.count() <= 0) return kFirstPause;
  return std::min(previous * 2, kLongestPause);
}

bool HttpFrameSource::Prepare(const std::string& url, const StreamLimits& limits,
                              std::shared_ptr<const DecodeWish> wish, std::string& errorText) {
  limits_ = limits;
  wish_ = std::move(wish);
  std::string inner;
  if (!ConnectToURL(url, internetHandle_, connectionHandle_, urlPath_, extraInfo_, inner)) {
    errorText = inner;
    return false;
  }
  try {
    requestHandle_ = std::make_shared<HttpRequest>(*connectionHandle_, urlPath_ + extraInfo_);
  } catch (const std::exception&) {
    requestHandle_.reset();
  }
  if (!requestHandle_) {
    errorText =
        "A request to send data to the specified Internet host URL was denied or otherwise "
        "failed.";
    return false;
  }
  requestHandle_->SetIdleLimit(limits_.silence);
  return true;
}

void HttpFrameSource::Interrupt() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
  // Closing makes a send or read the reader is blocked in fail at once. The references stay
  // (the reader still holds what they point to); the destructor lets them go.
  if (requestHandle_) requestHandle_->Close();
  if (connectionHandle_) connectionHandle_->Close();
  if (internetHandle_) internetHandle_->Close();
}

bool HttpFrameSource::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> g(mutex_);
  return !wake_.wait_for(g, duration, [this] { return interrupted_; });
}

EndInfo HttpFrameSource::Failed(EndReason reason, int status, const std::string& detail) const {
  EndInfo end;
  end.reason = reason;
  end.statusCode = status;
  end.detail = detail;
  return end;
}

EndInfo HttpFrameSource::RequestFailed(bool answerEnded, int status) const {
  const HttpRequest& request = *requestHandle_;
  switch (request.LastFailure()) {
    case HttpRequest::Failure::Closed:
      return Failed(EndReason::Requested, status, request.LastError());
    case HttpRequest::Failure::TimedOut:
      return Failed(EndReason::Silence, status,
                    "no answer within " + Seconds(limits_.silence) + ": " + request.LastError());
    default:
      // The camera finished an answer and then did not take the next request: it went away
      // between two answers.
      return Failed(answerEnded ? EndReason::AnswerEnded : EndReason::NetworkError, status,
                    request.LastError());
  }
}

EndInfo HttpFrameSource::Run(FrameSink& sink) {
  using Clock = std::chrono::steady_clock;
  if (!requestHandle_) return Failed(EndReason::Fault, 0, "There is no connection to read from.");
  HttpRequest& request = *requestHandle_;
  JpegCutter cutter(limits_.maxFrameBytes);
  JpegDecoder decoder(limits_.maxPicturePixels);
  NearestScale scaler;
  JpegGreyDecoder greyDecoder(limits_.maxPicturePixels);
  GreyPicture grey;
  Image image;
  Image decoded;  // the DCT-scaled picture, before it is brought to the exact shown size
  std::uint8_t block[kBlockSize];
  // The silence limit counts from the last complete picture, not from the last byte: a camera
  // that sends bytes but never a picture ends like a silent one.
  auto lastPicture = Clock::now();
  bool answerSinceLastPicture = false;
  bool answerEnded = false;
  std::chrono::milliseconds pause{0};
  const auto silent = [&] { return Clock::now() - lastPicture > limits_.silence; };
  const auto silenceEnd = [&](int status) {
    return answerSinceLastPicture
               ? Failed(EndReason::BadStream, status,
                        "answers without a complete picture for " + Seconds(limits_.silence))
               : Failed(EndReason::Silence, status,
                        "no complete picture for " + Seconds(limits_.silence));
  };
  for (;;) {
    // Request cycle: send (again), check the status.
    if (sink.StopRequested()) return Failed(EndReason::Requested, 0, "");
    stats_->requestsSent++;
    const bool sent = request.Send();
    // The status is known as soon as the headers are, also when the body then never comes.
    const int status = GetHTTPStatusCode(requestHandle_);
    if (status != 0) stats_->lastStatusCode = status;
    if (status == 401 || status == 403)
      return Failed(EndReason::AuthFailed, status, "HTTP status " + std::to_string(status));
    if (status != 0 && (status < 200 || status >= 300))
      return Failed(EndReason::HttpStatus, status, "HTTP status " + std::to_string(status));
    if (!sent) return RequestFailed(answerEnded, status);
    sched_yield();
    if (sink.StopRequested()) return Failed(EndReason::Requested, status, "");
    if (status == 0) return Failed(EndReason::NetworkError, 0, "An answer without a status.");
    // Read cycle: blocks of at most 1024 bytes until the answer ends.
    int pictures = 0;
    for (;;) {
      std::size_t n = 0;
      if (!request.Read(block, kBlockSize, n)) return RequestFailed(false, status);
      if (sink.StopRequested()) return Failed(EndReason::Requested, status, "");
      if (n == 0) break;  // answer complete: send the same request again
      stats_->bytesReceived += n;
      cutter.Append(block, n);
      std::span<const std::uint8_t> jpeg;
      while (cutter.Next(jpeg)) {
        ++pictures;
        lastPicture = Clock::now();
        answerSinceLastPicture = false;
        EncodedFrame frame;
        frame.codec = "MJPG";
        frame.data = jpeg.data();
        frame.size = jpeg.size();
        frame.keyFrame = true;
        // The declared size ends the connection before anything takes memory for the picture,
        // also when nothing decodes it (a capture of the camera's own frames).
        int declaredWidth = 0;
        int declaredHeight = 0;
        if (JpegFrameSize(jpeg.data(), jpeg.size(), declaredWidth, declaredHeight) &&
            static_cast<std::uint64_t>(declaredWidth) * static_cast<std::uint64_t>(declaredHeight) >
                limits_.maxPicturePixels)
          return Failed(EndReason::FrameLimit, status,
                        "picture too large: " + std::to_string(declaredWidth) + "\xC3\x97" +
                            std::to_string(declaredHeight));
        Image* picture = nullptr;
        if (!wish_ || !wish_->noPicture.load()) {
          std::string error;
          // The DCT scale that covers the drawn size, then exactly that size.
          const WantedPicture wanted = Wanted(wish_.get());
          decoder.SetWantedSize(wanted.width, wanted.height);
          decoder.SetPixelFormat(wanted.format);
          // Decoding here lets cameras decode in parallel; a bad image is skipped. A picture
          // wanted at full size is decoded straight into the one handed over, and no second
          // full picture is kept: with the owner's, a camera holds two.
          const bool fullSize = wanted.width == 0;
          if (fullSize && !decoded.Empty()) decoded = Image{};
          if (decoder.Decode(jpeg.data(), jpeg.size(), fullSize ? image : decoded, error)) {
            if (!fullSize && wanted.ReducedFrom(decoded.width, decoded.height))
              scaler.Scale(decoded, image, wanted.width, wanted.height);
            else if (!fullSize)
              std::swap(image, decoded);
            picture = &image;
            // The camera's own size, whatever size the picture was decoded at.
            frame.width = decoder.SourceWidth();
            frame.height = decoder.SourceHeight();
          }
        }
        // Motion detection's picture: the luma alone at 1/8 DCT scale for 1080p.
        if (wish_ && wish_->grey.load(std::memory_order_relaxed)) {
          std::string error;
          if (greyDecoder.Decode(jpeg.data(), jpeg.size(), grey, error)) {
            frame.grey = &grey;
            frame.width = greyDecoder.SourceWidth();
            frame.height = greyDecoder.SourceHeight();
          }
        }
        sink.Frame(frame, picture);
        if (sink.StopRequested()) return Failed(EndReason::Requested, status, "");
      }
      if (cutter.Overflow())
        return Failed(EndReason::FrameLimit, status,
                      std::to_string(cutter.Pending()) + " bytes without a complete picture");
      if (silent()) return silenceEnd(status);
    }
    answerEnded = true;
    if (pictures > 0) {
      pause = std::chrono::milliseconds(0);
      continue;
    }
    // An answer without a picture is not asked again at once: a camera answering with empty
    // or cut bodies would otherwise get thousands of requests a second.
    answerSinceLastPicture = true;
    pause = NextPause(pause);
    stats_->pauses++;
    if (!Pause(pause)) return Failed(EndReason::Requested, status, "");
    if (silent()) return silenceEnd(status);
  }
}

}  // namespace vistrelon
