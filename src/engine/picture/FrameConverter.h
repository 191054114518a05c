// Turns pictures decoded by libavcodec into the engine's images: any size at or below the
// picture's own, 24-bit or 32-bit. Large reductions halve the planes first (2 x 2 averages),
// which is cheaper than letting the scaler read every pixel; pictures only shown are brought from
// there to the exact size by nearest pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/DecodeWish.h"
#include "engine/base/EncodedFrame.h"
#include "engine/base/Image.h"

struct AVFrame;

namespace vistrelon {

class FrameConverter {
 public:
  FrameConverter();
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // picture := frame at width x height (each clamped to 1 .. the frame's own) in format. False
  // when the frame's pixel format cannot be converted.
  bool Convert(const AVFrame& frame, int width, int height, PixelFormat format, Image& picture);

 private:
  // planes (w x h, format) converted by libswscale to tw x th.
  bool Convert(const std::uint8_t* const planes[4], const int lines[4], int w, int h, int format,
               bool fullRange, int space, int tw, int th, PixelFormat target, Image& picture);

  struct State;
  std::unique_ptr<State> state_;
};

// A maker of the frame's full-size picture that holds a reference to the decoded frame (the
// decoder's buffers are reference-counted and never written again once handed out), so that
// another thread can convert it later.
std::shared_ptr<const FullPictureMaker> KeepFullPicture(const AVFrame& frame);

}  // namespace vistrelon
