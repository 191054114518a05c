// Brings a 32-bit picture that is only shown to the exact size it is drawn at, on the camera's
// reader thread, by taking the nearest pixel. The window thread then paints it with a plain
// copy: measured, scaling here and copying there costs less in all than a stretched draw (the
// same nearest-pixel look), and it takes the work off the window thread (bench/README.md).
#pragma once

#include <vector>

#include "engine/base/Image.h"

namespace vistrelon {

class NearestScale {
 public:
  // to becomes from at width × height, in from's format; every target pixel takes the source
  // pixel under its centre. Both sizes must be positive.
  void Scale(const Image& from, Image& to, int width, int height);

 private:
  std::vector<int> columns_;  // source column of each target column, kept between calls
  int columnsFrom_ = 0;
};

}  // namespace vistrelon
