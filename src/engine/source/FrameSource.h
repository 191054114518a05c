// Where a camera's pictures come from. One source per connection, chosen by the URL's scheme:
// http (libcurl, JPEG cutting and decoding) or rtsp (libavformat and libavcodec). The stream
// runs the source on its reader thread; the source hands every frame it receives to a sink,
// once as the camera sent it (for captures that keep the camera's own frames) and, when it
// could be decoded, as a picture.
#pragma once

#include <memory>
#include <string>

#include "engine/base/DecodeWish.h"
#include "engine/base/EncodedFrame.h"
#include "engine/base/EndInfo.h"
#include "engine/base/Image.h"

namespace vistrelon {

struct StreamLimits;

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
