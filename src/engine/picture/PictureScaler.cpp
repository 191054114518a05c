/*
 * Scales B,G,R pictures to a requested size through one libswscale context that the object keeps
 * and frees when destroyed. The result lives in the object's own buffer and is valid until the
 * next Fit.
 */
#include "engine/picture/PictureScaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "engine/base/AviError.h"

namespace vistrelon {

PictureScaler::~PictureScaler() {
  sws_freeContext(sws_);
}

const Image& PictureScaler::Fit(const Image& picture, int width, int height) {
  if (picture.width == width && picture.height == height) return picture;
  // sws_getCachedContext returns the same context when the sizes and formats match the last call.
  // Otherwise it frees that context and builds a new one, so a picture size that changes between
  // calls costs a rebuild.
  sws_ = sws_getCachedContext(sws_, picture.width, picture.height, AV_PIX_FMT_BGR24, width, height,
                              AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) throw AviError(AVIERR_MEMORY);
  scaled_.Allocate(width, height);
  const std::uint8_t* src[1] = {picture.pixels.data()};
  const int srcStride[1] = {picture.stride};
  std::uint8_t* dst[1] = {scaled_.pixels.data()};
  const int dstStride[1] = {scaled_.stride};
  sws_scale(sws_, src, srcStride, 0, picture.height, dst, dstStride);
  return scaled_;
}

}  // namespace vistrelon
