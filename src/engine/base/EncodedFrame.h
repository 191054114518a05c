// A frame as the camera sent it, and the maker of its full-size picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/GreyPicture.h"
#include "engine/base/Image.h"

namespace vistrelon {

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

}  // namespace vistrelon
