// Pictures that cost a JPEG decoder what a real camera's pictures cost: a street-like scene
// with fine texture, sharp edges and flat areas, something moving, and fresh sensor noise in
// every frame. Flat test patterns compress to a fraction of a camera's bytes and decode
// unrealistically fast; these come to about 450 KB at 1920 x 1080 and quality 85.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Image.h"

namespace camsim {

class CameraLikeScene {
 public:
  CameraLikeScene(int width, int height, std::uint32_t seed = 1);

  // Frame number `frame`: the still background, a car that crosses it, and new noise.
  void Render(std::uint64_t frame, vistrelon::Image& out) const;
  // The still scene alone: no car, no noise.
  const vistrelon::Image& Background() const { return background_; }

 private:
  vistrelon::Image background_;
  std::uint32_t seed_;
};

// count JPEGs of the scene (frames 0 .. count-1), encoded with libjpeg-turbo's defaults at
// the given quality (4:2:0, as cameras send them).
std::vector<std::string> MakeCameraLikeJpegs(int width, int height, int count, int quality);

}  // namespace camsim
