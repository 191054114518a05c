// Where a camera's pictures come from. One source per connection, chosen by the URL's scheme:
// http (libcurl, JPEG cutting and decoding) or rtsp (libavformat and libavcodec). The stream
// runs the source on its reader thread; the source hands every frame it receives to a sink,
// once as the camera sent it (for captures that keep the camera's own frames) and, when it
// could be decoded, as a picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/picture/GreyPicture.h"
#include "engine/picture/Image.h"

namespace vistrelon {

struct StreamLimits;

// Why a connection ended. Only the ones the camera or the network caused are worth retrying.
enum class EndReason {
  None,          // has not ended
  Requested,     // the user or the program ended it (Disconnect, closing, leaving)
  NetworkError,  // refused, unreachable, reset, no answer to connect
  HttpStatus,    // an answer outside 200..299 other than 401 and 403
  AuthFailed,    // 401 or 403: a wrong password never fixes itself
  Silence,       // no data, or no complete picture, for the silence limit
  FrameLimit,    // more bytes than the frame limit without a complete picture
  AnswerEnded,   // the camera ended its answer and did not take the next request
  BadStream,     // the camera answered, but with nothing this program can show
  Fault,         // an unexpected failure inside the reader
};

struct EndInfo {
  EndReason reason = EndReason::None;
  int statusCode = 0;             // the last HTTP or RTSP status, 0 when none came
  std::string detail;             // the library's own words, for the log; never holds a password
  const char* protocol = "HTTP";  // whose status it is
};

// Makes a decoded frame's picture at the camera's full size later, on whatever thread asks: for a
// snapshot, or a capture that starts while only a smaller picture is shown.
class FullPictureMaker {
 public:
  virtual ~FullPictureMaker() = default;
  // 24-bit rows at the camera's size; false when the picture cannot be made.
  virtual bool Make(Image& picture) const = 0;
};

// A frame as the camera sent it. The bytes belong to the source and are valid only during the
// sink's call.
struct EncodedFrame {
  std::string codec;  // four-character code: "MJPG", "H264", "HEVC"
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool keyFrame = false;
  std::int64_t timestampUs = -1;  // the stream's time stamp, -1 when unknown
  int width = 0;                  // coded size, 0 when unknown
  int height = 0;
  int rateNum = 0;  // frame rate of the stream, 0 when unknown
  int rateDen = 0;
  // Set when the picture handed over with the frame is smaller than the camera's and cannot be
  // had again from the frame's bytes alone (one frame of a compressed sequence); null otherwise.
  std::shared_ptr<const FullPictureMaker> fullPicture;
  // The frame's small grey picture for motion detection, when the owner wished for it and the
  // frame decoded; null otherwise. Valid only during the sink's call, like the bytes.
  const GreyPicture* grey = nullptr;
};

// What the owner wants decoded. The reader thread reads it before each decode; the owner writes
// it at any time without locking.
struct DecodeWish {
  // The smallest size the picture is drawn at; 0 means full size.
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  // Something needs the picture at full size (a capture that re-encodes it).
  std::atomic<bool> fullSize{false};
  // Nothing needs a decoded picture at all (only a capture of the camera's own frames).
  std::atomic<bool> noPicture{false};
  // Motion detection wants each frame's grey picture (GreyPicture.h), also without pictures.
  std::atomic<bool> grey{false};
};

// What a picture decoded now should be, read once from the wish. A capture that re-encodes it
// (or no wish at all) wants full size in the 24-bit rows its writer takes; a picture only shown
// is wanted at the size it is drawn at, 32-bit, so that the window thread draws it with a copy.
struct WantedPicture {
  int width = 0;  // 0 x 0: the picture's own size
  int height = 0;
  PixelFormat format = PixelFormat::kBgr24;

  // Whether a picture of that size is brought to the wanted size: only ever made smaller (a
  // picture below the drawn size keeps its own and the painter enlarges it).
  bool ReducedFrom(int pictureWidth, int pictureHeight) const {
    return width > 0 && height > 0 && width <= pictureWidth && height <= pictureHeight &&
           (width != pictureWidth || height != pictureHeight);
  }
};
inline WantedPicture Wanted(const DecodeWish* wish) {
  WantedPicture wanted;
  if (!wish || wish->fullSize.load(std::memory_order_relaxed)) return wanted;
  wanted.format = PixelFormat::kBgrx32;
  wanted.width = wish->width.load(std::memory_order_relaxed);
  wanted.height = wish->height.load(std::memory_order_relaxed);
  if (wanted.width <= 0 || wanted.height <= 0) wanted.width = wanted.height = 0;
  return wanted;
}

// The source's way back; every call comes from the reader thread.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A frame arrived. picture is the decoded picture, or null when the frame did not decode or
  // nothing wanted a picture; the sink may swap its pixels with its own memory (the source then
  // decodes into what it gets back).
  virtual void Frame(const EncodedFrame& frame, Image* picture) = 0;
  // The stop request of the reader thread.
  virtual bool StopRequested() const = 0;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // On the owner thread: checks the URL and prepares what the reader needs. Sends nothing to
  // the camera and never blocks. Failure: false and the text.
  virtual bool Prepare(const std::string& url, const StreamLimits& limits,
                       std::shared_ptr<const DecodeWish> wish, std::string& errorText) = 0;
  // On the reader thread: talks to the camera until the connection ends or the sink asks to
  // stop; says why it ended.
  virtual EndInfo Run(FrameSink& sink) = 0;
  // From any thread: makes a running Run return promptly (closes what it blocks on).
  virtual void Interrupt() = 0;
};

}  // namespace vistrelon
