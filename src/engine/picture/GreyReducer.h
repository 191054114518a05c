// Makes the grey picture of motion detection (GreyPicture.h) from a luma plane (a decoded
// H.264/H.265 frame's) or from one of the engine's colour pictures (a tile's, which is decoded
// anyway), by 2 x 2 plane halving. Keeps its working memory between pictures: one per camera.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/GreyPicture.h"
#include "engine/base/Image.h"

namespace vistrelon {

class GreyReducer {
 public:
  // grey := the plane (width x height bytes, rows stride bytes apart) halved GreyHalvings(width)
  // times. An empty plane gives an empty grey picture.
  void FromLuma(const std::uint8_t* plane, int stride, int width, int height, GreyPicture& grey);
  // grey := the picture's luma (BT.601 weights), halved as above. 24- and 32-bit pictures.
  void FromImage(const Image& picture, GreyPicture& grey);

 private:
  std::vector<std::uint8_t> luma_;
  std::vector<std::uint8_t> half_[2];
};

}  // namespace vistrelon
