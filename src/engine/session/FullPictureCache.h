// The camera's last picture at its full size, for snapshots and captures while the tile shows
// it smaller: kept as what makes it again (the JPEG, or for H.264/H.265 the decoded frame
// through its FullPictureMaker), made on demand once per shown picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/Image.h"
#include "engine/codec/JpegCodec.h"
#include "engine/picture/PictureScaler.h"
#include "engine/source/FrameSource.h"

namespace vistrelon {

class FullPictureCache {
 public:
  explicit FullPictureCache(std::uint64_t maxPicturePixels);

  // A new shown picture came from the frame: keeps what makes it again at the camera's size
  // when it is shown smaller than that.
  void Keep(const EncodedFrame& frame, const Image& shown, int cameraWidth, int cameraHeight);
  void Clear();

  // The shown picture (number serial) at the camera's full size in 24-bit rows: the shown
  // picture when it is that already, else the last JPEG decoded again at full size or the last
  // decoded frame converted (stamp is called on such a new picture), else the shown picture
  // brought to full size. Empty without a picture.
  const Image& Get(const Image& shown, int cameraWidth, int cameraHeight, std::uint64_t serial,
                   const std::function<void(Image&)>& stamp);

 private:
  std::vector<std::uint8_t> lastJpeg_;                // while the shown picture is smaller
  std::shared_ptr<const FullPictureMaker> lastFull_;  // the last decoded frame of a sequence
  JpegDecoder decoder_;
  Image picture_;
  std::uint64_t serial_ = 0;  // the shown picture picture_ was made from; 0: none
  PictureScaler scaler_;
};

}  // namespace vistrelon
