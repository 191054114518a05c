// Brings a picture to a given size with libswscale, keeping B,G,R pixels. The AVI writer uses
// it when a camera changes its resolution during a file: the stream's format stays that of
// the first picture, so later pictures are scaled to it instead of being written in a size
// that no player could show.
#pragma once

#include "engine/base/Image.h"

struct SwsContext;

namespace vistrelon {

class PictureScaler {
 public:
  PictureScaler() = default;
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // The picture itself when it has the size already, otherwise a scaled copy held by this
  // object until the next call. Raises AviError when the scaler cannot be set up.
  const Image& Fit(const Image& picture, int width, int height);

 private:
  SwsContext* sws_ = nullptr;  // owned; replaced in place by sws_getCachedContext
  Image scaled_;
};

}  // namespace vistrelon
